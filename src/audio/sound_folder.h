// Where the game reads its sound pack from. The manifest names every clip as
// "./sounds/<file>"; the folder chosen at start-up stands for "./sounds", so the
// game runs from any folder without changing its current folder.
//
// The places, in the order looked in (the first that holds the pack wins):
//   --sounds DIR; $DARKWELL_SOUNDS; ./sounds in the current folder; the pack
//   installed beside the program (its folder + a path fixed at build time, e.g.
//   ../share/darkwell/sounds); the build tree's pack, for a program run from the
//   build tree it was built in.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace darkwell {

// Everything the lookup depends on, gathered once at start-up.
struct SoundSearch {
    std::string option;        // --sounds DIR ("" when not given)
    std::string environment;   // $DARKWELL_SOUNDS ("" when unset)
    std::string cwd;           // the current folder, only to name ./sounds in messages
    std::string exe;           // the program's own path (/proc/self/exe); "" when unknown
    std::string exe_to_pack;   // the installed pack relative to the program's folder
    std::string build_dir;     // the folder the build put the programs in ("" for a package)
    std::string build_pack;    // the pack that build makes and installs
};

// One place looked in.
struct SoundPlace {
    std::string folder;  // the path clips are read under (./sounds stays relative)
    std::string shown;   // how a message names it: an absolute path and where it came from
    bool named = false;  // the player named it (--sounds, DARKWELL_SOUNDS)
};

struct SoundFolderChoice {
    bool found = false;
    std::string folder = "./sounds";  // the first place holding the pack; ./sounds when none does
    std::vector<SoundPlace> looked;   // the places looked in, in order, up to the one found
};

// The lookup itself: no file system access but through `holds_pack`.
SoundFolderChoice choose_sound_folder(const SoundSearch& search,
                                      const std::function<bool(const std::string&)>& holds_pack);

// The places as one line for a message: "A, B and C".
std::string describe_places(const std::vector<SoundPlace>& places);

// Whether `folder` holds the pack: more than half of the manifest's files are regular
// files there. A pack with a few files lost still counts (start-up then names the
// missing ones); a stray sound file or two in ./sounds does not hide the pack that
// comes later in the search.
bool holds_sound_pack(const std::string& folder);

// The search as this process sees it: `option`, the environment, the current folder,
// /proc/self/exe and the paths the build configured.
SoundSearch sound_search_for_this_process(const std::string& option);

// The folder every clip is read from from now on (default ./sounds).
void set_sound_folder(const std::string& folder);

// The file a manifest path ("./sounds/<file>") is read from when the pack is in
// `folder`; other paths unchanged.
std::string sound_file_in(const std::string& folder, const std::string& manifest_path);

// The same in the folder chosen with set_sound_folder.
std::string sound_file(const std::string& manifest_path);

}  // namespace darkwell
