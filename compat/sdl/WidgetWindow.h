#pragma once

#include "compat/sdl/BitmapFont.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
union SDL_Event;

namespace Fm3
{

// A small dialog-like window of our own widgets, drawn with SDL's 2-D
// renderer: a picture, static texts wrapped to their box and push buttons
// that report their control id when clicked. The window stays on top and
// cannot be resized.
class WidgetWindow
{
public:
    WidgetWindow() = default;
    ~WidgetWindow();

    WidgetWindow(const WidgetWindow&) = delete;
    WidgetWindow& operator=(const WidgetWindow&) = delete;

    // Creates the visible window at (x, y) with the client size; false when
    // it cannot be made.
    bool Create(const char* title, int x, int y, int width, int height);
    void Destroy();

    // The picture from RGB bytes (3 a pixel, rows from the top), drawn with
    // its top left at (x, y).
    bool SetPicture(const std::uint8_t* rgb, int width, int height, int x, int y);
    void AddStatic(const std::string& text, int x, int y, int width, int height, BitmapFont::Size size);
    void AddButton(const std::string& text, int x, int y, int width, int height, int id, BitmapFont::Size size);
    // Drops every static text and button.
    void ClearControls();

    // Draws everything and presents it.
    void Paint();
    // An event of SDL's queue: false when it belongs to another window.
    // Exposure repaints; a button pressed and released inside it puts its
    // control id into command (else command is 0).
    bool HandleEvent(const SDL_Event& event, int& command);

    SDL_Window* GetWindow() const { return mpWindow; }
    unsigned int GetWindowId() const;
    void GetClientSize(int& width, int& height) const;
    // Where the button of the id lies; false when there is none.
    bool GetButtonRect(int id, int& x, int& y, int& width, int& height) const;
    // The drawn pixels as RGB rows from the top (empty when it cannot be read).
    std::vector<std::uint8_t> ReadPixels(int& width, int& height);

private:
    // Everything into the renderer's buffer, not yet presented.
    void Draw();

    struct Control
    {
        std::string text;
        int x, y, width, height;
        int id; // 0 for a static text
        BitmapFont::Size size;
    };

    SDL_Window* mpWindow = nullptr;
    SDL_Renderer* mpRenderer = nullptr;
    SDL_Texture* mpPicture = nullptr;
    int pictureX = 0;
    int pictureY = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
    std::vector<Control> controls;
    int pressedButton = 0;
};

} // namespace Fm3
