// The quick-time chase that ends the story: a river loop, spoken prompts each
// answered by one held key, the closing scene, the thank-you clip, and exit 0.
#pragma once

namespace darkwell {

// Runs the chase; ends the process with status 0 after the thank-you clip.
[[noreturn]] void QTE();

// One pass over the chase's step table.
void flujoQte();

}  // namespace darkwell
