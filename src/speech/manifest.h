// The manifest's words for a clip, looked up by its file path (assets/sounds.tsv,
// generated into clip_table.h): its caption and its kind. Built once; any thread.
#pragma once

#include <string>

namespace darkwell {

// A clip's caption and kind from the manifest: "" when it has none (or is not in the
// manifest).
const char* caption_of(const std::string& file);
const char* kind_of(const std::string& file);

}  // namespace darkwell
