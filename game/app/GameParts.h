#pragma once

#include "engine/foundation/core/String.h"
#include "game/app/RaceModeRequest.h"

class ProfileStore;
class TiXmlElement;

namespace Fm3
{
class FileIO;
class GuiSystemInterface;
class Mode;
class TextTableInterface;
} // namespace Fm3

// Makes the objects the game holds but whose classes live elsewhere: the
// splash and menu modes, the race-type modes, the profiles list, the GUI
// system and the text table. The game owns what it is given. This base makes
// the splash and menu modes, the live and cash race modes, the validation
// and cash validation modes, the game's GUI system, the text table of the
// document's root and the game's profiles list; tests install doubles that
// record what the game asks.
class GameParts
{
public:
    virtual ~GameParts() = default;

    virtual Fm3::Mode* CreateSplashMode();
    virtual Fm3::Mode* CreateMenuMode();
    // The mode object the request names, constructed but not initialised;
    // null when that kind cannot be made.
    virtual Fm3::Mode* CreateRaceMode(const RaceModeRequest& request);
    // Initialises a mode CreateRaceMode made for the same request; false
    // when it cannot run.
    virtual bool InitRaceMode(Fm3::Mode* mode, const RaceModeRequest& request);
    virtual ProfileStore* CreateProfileStore();
    // The GUI system reading its models through the file access, not yet
    // initialised; null for none.
    virtual Fm3::GuiSystemInterface* CreateGuiSystem(Fm3::FileIO* fileIO);
    // The texts of the text document's root, for the edition and the
    // language; null for none.
    virtual Fm3::TextTableInterface* CreateTextTable(TiXmlElement* root, const Fm3::String& edition,
                                                     const Fm3::String& language);
};
