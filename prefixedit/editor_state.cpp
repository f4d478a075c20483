// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/editor_state.h"

namespace prefixedit {

EditorState& Editor() {
  static EditorState state;
  return state;
}

void ResetEditorState() { Editor() = EditorState{}; }

}  // namespace prefixedit
