#include "compat/sdl/WidgetWindow.h"

#include <SDL.h>

namespace Fm3
{

namespace
{

// The dialog colours: face, text, the button's light and dark edges.
constexpr Uint8 Face[3] = {212, 208, 200};
constexpr Uint8 Ink[3] = {0, 0, 0};
constexpr Uint8 Light[3] = {255, 255, 255};
constexpr Uint8 Shadow[3] = {128, 128, 128};

void SetColor(SDL_Renderer* renderer, const Uint8 (&color)[3])
{
    SDL_SetRenderDrawColor(renderer, color[0], color[1], color[2], 255);
}

bool Inside(int px, int py, int x, int y, int width, int height)
{
    return px >= x && py >= y && px < x + width && py < y + height;
}

} // namespace

WidgetWindow::~WidgetWindow()
{
    Destroy();
}

bool WidgetWindow::Create(const char* title, int x, int y, int width, int height)
{
    Destroy();
    // The window's pixels stay in a plain surface: a small dialog needs no
    // OpenGL behind its framebuffer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    mpWindow = SDL_CreateWindow(title ? title : "", x, y, width, height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP);
    if (!mpWindow)
        return false;
    mpRenderer = SDL_CreateRenderer(mpWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!mpRenderer)
    {
        Destroy();
        return false;
    }
    return true;
}

void WidgetWindow::Destroy()
{
    controls.clear();
    if (mpPicture)
        SDL_DestroyTexture(mpPicture);
    mpPicture = nullptr;
    if (mpRenderer)
        SDL_DestroyRenderer(mpRenderer);
    mpRenderer = nullptr;
    if (mpWindow)
        SDL_DestroyWindow(mpWindow);
    mpWindow = nullptr;
    pressedButton = 0;
}

bool WidgetWindow::SetPicture(const std::uint8_t* rgb, int width, int height, int x, int y)
{
    if (!mpRenderer || !rgb || width <= 0 || height <= 0)
        return false;
    if (mpPicture)
        SDL_DestroyTexture(mpPicture);
    mpPicture = SDL_CreateTexture(mpRenderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STATIC, width, height);
    if (!mpPicture || SDL_UpdateTexture(mpPicture, nullptr, rgb, width * 3) != 0)
        return false;
    pictureX = x;
    pictureY = y;
    pictureWidth = width;
    pictureHeight = height;
    return true;
}

void WidgetWindow::AddStatic(const std::string& text, int x, int y, int width, int height, BitmapFont::Size size)
{
    controls.push_back(Control{text, x, y, width, height, 0, size});
}

void WidgetWindow::AddButton(const std::string& text, int x, int y, int width, int height, int id,
                             BitmapFont::Size size)
{
    controls.push_back(Control{text, x, y, width, height, id, size});
}

void WidgetWindow::ClearControls()
{
    controls.clear();
    pressedButton = 0;
}

void WidgetWindow::Paint()
{
    if (!mpRenderer)
        return;
    Draw();
    SDL_RenderPresent(mpRenderer);
}

void WidgetWindow::Draw()
{
    SetColor(mpRenderer, Face);
    SDL_RenderClear(mpRenderer);
    if (mpPicture)
    {
        SDL_Rect target = {pictureX, pictureY, pictureWidth, pictureHeight};
        SDL_RenderCopy(mpRenderer, mpPicture, nullptr, &target);
    }
    for (const Control& control : controls)
    {
        if (control.id == 0)
        {
            SDL_Rect clip = {control.x, control.y, control.width, control.height};
            SDL_RenderSetClipRect(mpRenderer, &clip);
            SetColor(mpRenderer, Ink);
            int y = control.y;
            for (const std::string& line : BitmapFont::Wrap(control.text, control.width, control.size))
            {
                BitmapFont::Draw(mpRenderer, control.x, y, line, control.size);
                y += BitmapFont::GetLineHeight(control.size);
            }
            SDL_RenderSetClipRect(mpRenderer, nullptr);
            continue;
        }
        // A raised button, sunk while pressed, its text centred.
        const bool sunk = pressedButton == control.id;
        SetColor(mpRenderer, sunk ? Shadow : Light);
        SDL_RenderDrawLine(mpRenderer, control.x, control.y, control.x + control.width - 1, control.y);
        SDL_RenderDrawLine(mpRenderer, control.x, control.y, control.x, control.y + control.height - 1);
        SetColor(mpRenderer, sunk ? Light : Shadow);
        SDL_RenderDrawLine(mpRenderer, control.x, control.y + control.height - 1, control.x + control.width - 1,
                           control.y + control.height - 1);
        SDL_RenderDrawLine(mpRenderer, control.x + control.width - 1, control.y, control.x + control.width - 1,
                           control.y + control.height - 1);
        SetColor(mpRenderer, Ink);
        const int textWidth = BitmapFont::GetTextWidth(control.text, control.size);
        const int textHeight = BitmapFont::GlyphRows * BitmapFont::GetScale(control.size);
        SDL_Rect clip = {control.x + 1, control.y + 1, control.width - 2, control.height - 2};
        SDL_RenderSetClipRect(mpRenderer, &clip);
        BitmapFont::Draw(mpRenderer, control.x + (control.width - textWidth) / 2,
                         control.y + (control.height - textHeight) / 2, control.text, control.size);
        SDL_RenderSetClipRect(mpRenderer, nullptr);
    }
}

bool WidgetWindow::HandleEvent(const SDL_Event& event, int& command)
{
    command = 0;
    if (!mpWindow)
        return false;
    const Uint32 id = SDL_GetWindowID(mpWindow);
    switch (event.type)
    {
    case SDL_WINDOWEVENT:
        if (event.window.windowID != id)
            return false;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN)
            Paint();
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        if (event.button.windowID != id)
            return false;
        if (event.button.button != SDL_BUTTON_LEFT)
            return true;
        int hit = 0;
        for (const Control& control : controls)
        {
            if (control.id != 0 &&
                Inside(event.button.x, event.button.y, control.x, control.y, control.width, control.height))
                hit = control.id;
        }
        if (event.type == SDL_MOUSEBUTTONDOWN)
        {
            pressedButton = hit;
        }
        else
        {
            if (hit != 0 && hit == pressedButton)
                command = hit;
            pressedButton = 0;
        }
        Paint();
        return true;
    }
    case SDL_MOUSEMOTION:
        return event.motion.windowID == id;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID == id;
    case SDL_TEXTINPUT:
        return event.text.windowID == id;
    default:
        return false;
    }
}

unsigned int WidgetWindow::GetWindowId() const
{
    return mpWindow ? SDL_GetWindowID(mpWindow) : 0;
}

void WidgetWindow::GetClientSize(int& width, int& height) const
{
    width = 0;
    height = 0;
    if (mpWindow)
        SDL_GetWindowSize(mpWindow, &width, &height);
}

bool WidgetWindow::GetButtonRect(int id, int& x, int& y, int& width, int& height) const
{
    for (const Control& control : controls)
    {
        if (control.id == id && id != 0)
        {
            x = control.x;
            y = control.y;
            width = control.width;
            height = control.height;
            return true;
        }
    }
    return false;
}

std::vector<std::uint8_t> WidgetWindow::ReadPixels(int& width, int& height)
{
    GetClientSize(width, height);
    std::vector<std::uint8_t> pixels;
    if (!mpRenderer || width <= 0 || height <= 0)
        return pixels;
    Draw();
    pixels.resize(static_cast<std::size_t>(width) * height * 3);
    if (SDL_RenderReadPixels(mpRenderer, nullptr, SDL_PIXELFORMAT_RGB24, pixels.data(), width * 3) != 0)
        pixels.clear();
    SDL_RenderPresent(mpRenderer);
    return pixels;
}

} // namespace Fm3
