#pragma once

#include "tools/updater/engine/UpdateFailure.h"

#include <string>
#include <vector>

namespace Fm3
{

class UpdatePacket;

// Where the update worker hands every packet archive it downloaded (into
// a file, as it arrived) and checked against its listed size: the
// installation unpacks it and writes its files.
class PacketSaver
{
public:
    virtual ~PacketSaver() = default;

    // The file a packet's download is written into before it is saved.
    virtual std::string DownloadPath() const = 0;

    // Saves the archive archiveName of packet, downloaded whole into file
    // (DownloadPath), read from there. False with errorText set when it could
    // not be saved.
    virtual bool SavePacket(const UpdatePacket& packet, const std::string& archiveName, const std::string& file,
                            std::u16string& errorText) = 0;

    // The files the version files of the run list, before the first packet
    // is saved: files of the game that a packet may take away where it puts
    // a folder in their place.
    virtual void SetReleaseFiles(const std::vector<std::string>& paths) { (void)paths; }
    // Files an older release of the run listed and the newest does not:
    // they go when the newest release is installed whole.
    virtual void SetRemovedFiles(const std::vector<std::string>& paths) { (void)paths; }

    // A saved packet's files take their places only at CommitSaved, once
    // the result of every packet of the run was checked; until then this is
    // where the saved file of a relative path lies (empty: where no packet
    // saved it, the installed file counts).
    virtual std::string SavedFile(const std::string& path) const
    {
        (void)path;
        return std::string();
    }
    // Puts the files of every saved packet that the newest release lists
    // (listed) in place, all or none; the others are dropped. False with
    // errorText set when they could not be.
    virtual bool CommitSaved(const std::vector<std::string>& listed, std::u16string& errorText)
    {
        (void)listed;
        (void)errorText;
        return true;
    }
    // Drops the saved packets' files.
    virtual void DropSaved() {}

    // The kind of the last failed SavePacket or CommitSaved, where the
    // saver knows it.
    virtual UpdateFailure GetFailure() const { return {}; }
    // Whether a failed commit left files of two releases that it could not
    // put back (the next start undoes it).
    virtual bool IsHalfDone() const { return false; }
};

} // namespace Fm3
