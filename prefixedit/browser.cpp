#include "prefixedit/browser.h"

namespace prefixedit {

void PrefixBrowser(int16_t) {}
void MatchPicker(int16_t& result) { result = kPickEsc; }

}  // namespace prefixedit
