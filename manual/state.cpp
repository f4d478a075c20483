// SPDX-License-Identifier: GPL-3.0-or-later
#include "manual/state.h"

#include "manual/manual_store.h"

namespace manual {

ViewerState& Viewer() {
  static ViewerState state = [] {
    ViewerState s;
    s.store = BuiltInManual();
    return s;
  }();
  return state;
}

void ResetViewer() {
  ViewerState& v = Viewer();
  v = ViewerState{};
  v.store = BuiltInManual();
}

void SetManualStore(std::string_view stored) {
  ViewerState& v = Viewer();
  v.testStore.assign(stored);
  v.store = v.testStore;
  v.readPos = 0;
  v.lines.clear();  // they showed the store before
  v.lineText.clear();
}

std::string_view BuiltInManual() {
  return std::string_view(reinterpret_cast<const char*>(kStoredManual), kStoredManualSize);
}

}  // namespace manual
