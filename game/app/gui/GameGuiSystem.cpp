#include "game/app/gui/GameGuiSystem.h"

#include "engine/foundation/core/FormatWide.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/dialog/GuiHUD.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/app/AdStatistics.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/render/Renderer.h"
#include "game/app/Game.h"
#include "game/app/ads/GameAdStatistics.h"
#include "game/app/menu/MessageBoxDialog.h"
#include "game/app/menu/OptionsSoundMenuDialog.h"
#include "game/app/menu/ProfileMenuDialog.h"
#include "game/app/menu/RegistrationDialog.h"
#include "game/settings/config/AppConfig.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace GameGuiSystemParts
{

// The game's own dialog kinds, registered before the engine's tags.
struct DialogKind
{
    const char* tag;
    Fm3::ElementFactory factory;
};

const DialogKind DialogKinds[] = {
    {"profilemenu", &ProfileMenuDialog::Create},
    {"registration", &RegistrationDialog::Create},
    {"optionssoundmenu", &OptionsSoundMenuDialog::Create},
    {"messagebox", &MessageBoxDialog::Create},
};

// The game's colour names, looked up before the base's.
struct NamedColor
{
    const char* name;
    float r, g, b, a;
};

const NamedColor GameColors[] = {
    {"text", 1.0f, 1.0f, 1.0f, 1.0f},
    {"hover", 1.0f, 1.0f, 1.0f, 1.0f},
    {"shadow", 0.0f, 0.31f, 0.49f, 1.0f},
    {"link", 0.0f, 0.31f, 0.49f, 1.0f},
    {"black", 0.0f, 0.0f, 0.0f, 1.0f},
    {"white", 1.0f, 1.0f, 1.0f, 1.0f},
    {"blue", 40.0f / 255.0f, 80.0f / 255.0f, 240.0f / 255.0f, 1.0f},
    {"player", 40.0f / 255.0f, 80.0f / 255.0f, 240.0f / 255.0f, 1.0f},
    {"cyan", 85.0f / 255.0f, 195.0f / 255.0f, 1.0f, 1.0f},
    {"ghost", 85.0f / 255.0f, 195.0f / 255.0f, 1.0f, 1.0f},
    {"green", 85.0f / 255.0f, 1.0f, 90.0f / 255.0f, 1.0f},
    {"red", 1.0f, 0.0f, 0.0f, 1.0f},
};

Fm3::Application* RunningApplication()
{
    Fm3::System* system = Fm3::System::Current();
    return system ? system->GetApplication() : nullptr;
}

AdStatistics* RunningAdStatistics()
{
    Fm3::Application* application = RunningApplication();
    return application ? application->GetAdStatistics() : nullptr;
}

double ApplicationTime()
{
    Fm3::Application* application = RunningApplication();
    return application ? application->GetTime() : 0.0;
}

// One line of the debug HUD, formatted as the HUD shows it and cut to its
// longest line.
std::u16string FormatLine(const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char16_t* formatted = Fm3::FormatWideV(format, arguments);
    va_end(arguments);
    std::u16string line;
    if (formatted)
    {
        line = formatted;
        Fm3::SystemCalls::Deallocate(formatted);
    }
    if (line.size() > static_cast<std::size_t>(GameGuiSystem::DebugLineLength))
        line.resize(static_cast<std::size_t>(GameGuiSystem::DebugLineLength));
    return line;
}

} // namespace GameGuiSystemParts

using namespace GameGuiSystemParts;

GameGuiSystem::GameGuiSystem(Fm3::FileIO* fileIO)
    : GuiSystem(fileIO), debugHud(nullptr), creatingDialog(false), visible(16, 16)
{
}

// The dialogs go with the base, the debug HUD among them.
GameGuiSystem::~GameGuiSystem() = default;

bool GameGuiSystem::Initialize(TiXmlElement* root, ApplicationConfig* config)
{
    for (const DialogKind& kind : DialogKinds)
        RegisterFactory(Fm3::String(kind.tag), kind.factory);
    const bool started = GuiSystem::Initialize(root, config);
    if (started)
        AddGuiElements(Fm3::String("gui/flags"));
    return started;
}

bool GameGuiSystem::HandleEvent(Fm3::Event* event)
{
    if (Fm3::System::IsDeveloperMode() && event && event->IsKindOf(Fm3::KeyEvent::ClassType()))
    {
        const auto* key = static_cast<const Fm3::KeyEvent*>(event);
        if (key->device != 1 && key->state == 0 && key->keyId == DebugHudKey)
        {
            if (debugHud)
            {
                Fm3::GuiHUD* open = debugHud;
                debugHud = nullptr;
                CloseDialog(open, 0);
            }
            else
            {
                debugHud = CreateHud(Fm3::String("gui_debug"), 0, 0, 0, 0.0f);
            }
        }
    }
    return GuiSystem::HandleEvent(event);
}

bool GameGuiSystem::SendCommand(Fm3::GuiElement* source)
{
    return GuiSystem::SendCommand(source);
}

void GameGuiSystem::Update(double frameTime)
{
    GuiSystem::Update(frameTime);
    AdStatistics* statistics = RunningAdStatistics();
    if (!statistics)
        return;

    visible.SetQuantity(0);
    for (int i = 0; i < stack.GetQuantity(); ++i)
    {
        if (stack[i]->IsHidden())
            continue;
        const Fm3::Array<Fm3::GuiDialogEntry>& placements = stack[i]->GetAdPlacements();
        for (int p = 0; p < placements.GetQuantity(); ++p)
        {
            bool listed = false;
            for (int v = 0; v < visible.GetQuantity() && !listed; ++v)
                listed = visible[v]->adId == placements[p].adId;
            if (!listed)
                visible.Append(&placements[p]);
        }
    }
    for (int v = 0; v < visible.GetQuantity(); ++v)
        statistics->AddMenuAdTime(visible[v]->adId, visible[v]->adGroup, frameTime);

    if (!debugHud)
        return;
    const auto* records = dynamic_cast<GameAdStatistics*>(statistics);
    std::u16string text;
    for (int v = 0; v < visible.GetQuantity(); ++v)
    {
        const Fm3::GuiDialogEntry& placement = *visible[v];
        const GameAdStatistics::MenuAdRecord* record = records ? records->FindMenuAd(placement.adId) : nullptr;
        if (record)
            text += FormatLine(u"%hs %d,%d %d %d<br/>", placement.elementName.GetText(), record->adId,
                               record->group, record->impressions, static_cast<int>(record->totalTime));
        else
            text += FormatLine(u"%hs %d,%d<br/>", placement.elementName.GetText(), placement.adId,
                               placement.adGroup);
    }
    debugHud->SetElementText(Fm3::String("out"), text, Fm3::GuiText::ClassType());
}

Fm3::Pointer<Fm3::Spatial> GameGuiSystem::GetElementNode(const Fm3::String& id)
{
    Fm3::Pointer<Fm3::Spatial> node = GuiSystem::GetElementNode(id);
    if (!node)
        return node;

    // The ad group of the last record of the replacement chain, followed as
    // the base follows it (a chain that comes back to a name ends there).
    int adGroup = -1;
    Fm3::String name = id;
    Fm3::Array<Fm3::String> visited;
    Fm3::String to;
    float scale = 1.0f;
    int halign = 1;
    int valign = 1;
    int recordGroup = -1;
    while (GetElementReplacement(name, to, scale, halign, valign, recordGroup))
    {
        adGroup = recordGroup;
        if (to.GetLength() == 0)
            break;
        visited.Append(name);
        bool repeated = false;
        for (int i = 0; i < visited.GetQuantity() && !repeated; ++i)
            repeated = visited[i] == to;
        if (repeated)
            break;
        name = to;
    }

    Fm3::GuiDialog* dialog = GetLoadingDialog();
    if (adGroup == -1 || !dialog)
        return node;
    Fm3::Application* application = RunningApplication();
    auto* config = application ? dynamic_cast<AppConfig*>(application->GetAppConfig()) : nullptr;
    int adId = -1;
    if (!config || !config->GetAdGuiId(id, adId) || adId == -1)
        return node;
    dialog->AddAdPlacement(adId, adGroup, id);
    if (!creatingDialog && !dialog->IsClosing() && !dialog->IsHidden())
    {
        if (AdStatistics* statistics = RunningAdStatistics())
            statistics->StartMenuAd(adId, adGroup, ApplicationTime());
    }
    return node;
}

Fm3::GuiDialog* GameGuiSystem::CreateDialog(const Fm3::String& name, bool modal, const Fm3::String& tag,
                                            int linkAnimation)
{
    creatingDialog = true;
    Fm3::GuiDialog* dialog = GuiSystem::CreateDialog(name, modal, tag, linkAnimation);
    creatingDialog = false;
    if (dialog && Fm3::System::IsGuiWireframe())
        dialog->SetFrameVisible(true);
    ReportAdsShown(dialog);
    return dialog;
}

bool GameGuiSystem::CloseDialog(Fm3::GuiElement* element, int closeAnimation)
{
    Fm3::GuiElement* target = element;
    if (!target)
    {
        for (int i = stack.GetQuantity() - 1; i >= 0 && !target; --i)
        {
            if (!stack[i]->IsClosing())
                target = stack[i];
        }
        if (!target)
            return false;
    }
    if (target->IsKindOf(Fm3::GuiDialog::ClassType()))
    {
        auto* dialog = static_cast<Fm3::GuiDialog*>(target);
        if (!dialog->IsHidden() && !dialog->IsClosing())
            ReportAdsHidden(dialog);
        // Whoever closes the debug HUD, it is gone at the next frame.
        if (dialog == debugHud)
            debugHud = nullptr;
    }
    return GuiSystem::CloseDialog(target, closeAnimation == -1 ? 5 : closeAnimation);
}

bool GameGuiSystem::HideDialog(Fm3::GuiDialog* dialog)
{
    if (dialog && !dialog->IsHidden())
        ReportAdsHidden(dialog);
    return GuiSystem::HideDialog(dialog);
}

bool GameGuiSystem::ShowDialog(Fm3::GuiDialog* dialog)
{
    if (dialog && dialog->IsHidden())
        ReportAdsShown(dialog);
    return GuiSystem::ShowDialog(dialog);
}

void GameGuiSystem::CloseAllDialogs()
{
    // A debug HUD still waiting to be linked would stay open for good once
    // forgotten: it goes with the others.
    if (debugHud && IsDialogPending(debugHud))
        CloseDialog(debugHud, 0);
    GuiSystem::CloseAllDialogs();
    debugHud = nullptr;
}

Fm3::ColorRGBA GameGuiSystem::ParseColor(const Fm3::String& text)
{
    for (const NamedColor& color : GameColors)
    {
        if (std::strcmp(text.GetText(), color.name) == 0)
            return Fm3::ColorRGBA(color.r, color.g, color.b, color.a);
    }
    return GuiSystem::ParseColor(text);
}

void GameGuiSystem::LinkDialog(Fm3::GuiDialog* dialog, int linkAnimation)
{
    if (dialog && !dialog->IsClosing())
    {
        Fm3::Node* node = dialog->GetNode();
        Fm3::Renderer* renderer = Fm3::System::CurrentRenderer();
        if (node && renderer)
            node->SelectEffect(renderer, nullptr);
        if (auto* game = dynamic_cast<Game*>(RunningApplication()))
        {
            const Fm3::String edition = game->GetParameters()
                                            ? game->GetParameters()->GetValue(Fm3::String("edition"))
                                            : Fm3::String();
            game->ApplyTextureReplacements(Game::NoWeather, edition, Fm3::String());
            game->ApplyUvReplacements(Game::NoWeather, edition, Fm3::String(), node);
        }
    }
    GuiSystem::LinkDialog(dialog, linkAnimation);
}

void GameGuiSystem::ReportAdsShown(Fm3::GuiDialog* dialog)
{
    AdStatistics* statistics = dialog ? RunningAdStatistics() : nullptr;
    if (!statistics)
        return;
    const double now = ApplicationTime();
    const Fm3::Array<Fm3::GuiDialogEntry>& placements = dialog->GetAdPlacements();
    for (int i = 0; i < placements.GetQuantity(); ++i)
        statistics->StartMenuAd(placements[i].adId, placements[i].adGroup, now);
}

void GameGuiSystem::ReportAdsHidden(Fm3::GuiDialog* dialog)
{
    AdStatistics* statistics = dialog ? RunningAdStatistics() : nullptr;
    if (!statistics)
        return;
    const double now = ApplicationTime();
    const Fm3::Array<Fm3::GuiDialogEntry>& placements = dialog->GetAdPlacements();
    for (int i = 0; i < placements.GetQuantity(); ++i)
        statistics->EndMenuAd(placements[i].adId, placements[i].adGroup, now);
}
