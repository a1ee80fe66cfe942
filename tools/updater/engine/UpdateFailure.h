#pragma once

#include <string>

namespace Fm3
{

// What kind of failure ended an update, so that the window can tell the
// player in his words why (the technical text goes to the log).
enum class UpdateFailureKind
{
    // No failure, or one whose text is already the player's (a text of the
    // window's table) or has no kind of its own.
    None,
    // A version file refused or a packet that does not hold: what came from
    // the update host is not what was published.
    DamagedData,
    // The disk of the folder is full.
    DiskFull,
    // The update host could not be reached, or gave up sending.
    NoConnection,
    // The update host answered a request with an HTTP status other than 200.
    ServerRefused,
    // A file of the update cannot take its place (PlaceFault says why).
    NoPlace
};

// Why a file of the update cannot take its place.
enum class PlaceFault
{
    None,
    // A folder of the file is a file of the update too.
    FolderIsUpdateFile,
    // A folder of the file is a link.
    FolderIsLink,
    // A folder of the file is a file the release does not list.
    FolderIsForeignFile,
    // The file's place is a folder that holds files the release does not list.
    FolderHoldsForeignFiles
};

struct UpdateFailure
{
    UpdateFailureKind kind = UpdateFailureKind::None;
    // DiskFull: the folder whose disk is full.
    std::string folder;
    // ServerRefused: the HTTP status of the answer.
    int status = 0;
    // NoPlace: why, the file (relative to the install folder) and what
    // stands in its way (the folder or the file's own place).
    PlaceFault fault = PlaceFault::None;
    std::string file = std::string();
    std::string place = std::string();
};

} // namespace Fm3
