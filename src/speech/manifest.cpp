// The manifest's captions and kinds by file path (see manifest.h); any thread.
#include "speech/manifest.h"

#include <string_view>
#include <unordered_map>

#include "clip_table.h"

namespace darkwell {
namespace {

// The manifest's rows by file path (clip::all, clip::captions and clip::kinds share
// one order). Built once, read by every thread.
const std::unordered_map<std::string_view, int>& manifest_rows() {
    static const auto* rows = [] {
        auto* m = new std::unordered_map<std::string_view, int>;
        for (int i = 0; i < clip::count; ++i) m->emplace(clip::all[i], i);
        return m;
    }();
    return *rows;
}

int row_of(const std::string& file) {
    const auto& rows = manifest_rows();
    auto it = rows.find(file);
    return it == rows.end() ? -1 : it->second;
}

}  // namespace

const char* caption_of(const std::string& file) {
    const int row = row_of(file);
    return row < 0 ? "" : clip::captions[row];
}

const char* kind_of(const std::string& file) {
    const int row = row_of(file);
    return row < 0 ? "" : clip::kinds[row];
}

}  // namespace darkwell
