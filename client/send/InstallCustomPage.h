#pragma once

// Puts the custom group send page into the compose page as the tab "自定义群发" of `ctCstCd`,
// with its windows (import, insertion, preview, statistics), and the compose page's hidden
// "接收预览" button with its window.

namespace tavo {

class frmMain;

// Call once, after installComposePage and before the window's load.
void installCustomPage(frmMain& window);

}  // namespace tavo
