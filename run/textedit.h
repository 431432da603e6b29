// The in-place editor of a text box: a platform multi-line edit control laid over the box in
// the world window, whose height is always a whole number of text lines plus a margin, so
// that it never scrolls. It sees every message of its window before the control does: Tab
// and the loss of the keyboard focus end the editing, and after each message the window
// grows or shrinks to the control's line count.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "toolbox/fonts.h"

class TTextBoxEditor;

// What the editor needs of the view that hosts it (the main world view's edit frame).
class TextEditHost {
 public:
  virtual ~TextEditHost() = default;
  // The platform window that shows the world's main view: the editor's parent.
  virtual plat::HWND EditParentWindow() = 0;
  virtual TTextBoxEditor* EditControl() = 0;
  virtual void SetEditControl(TTextBoxEditor* editor) = 0;
  // Ends the editing (Tab, the focus lost): the host's edit target becomes none.
  virtual void EndEditingFromEditor() = 0;
  // The editor shrank: the area it no longer covers is drawn again at once.
  virtual void RedrawUncovered() = 0;
  // Whether a box left empty at the end of its editing leaves the world (not while it is
  // leaving already).
  virtual bool RemovesEmptyBox() { return true; }
};

// The edit commands of the edit control (the menu's Undo, Cut, Copy, Paste and Clear).
class TEditControl {
 public:
  virtual ~TEditControl() = default;
  // Whether the font command (11200) applies to the control.
  virtual bool AcceptsFont() = 0;
  virtual void EditCut();
  virtual void EditCopy();
  virtual void EditClear();
  virtual void EditUndo();
  virtual void EditPaste();

  plat::HWND fHWindow = nullptr;
};

// A multi-line edit control whose height is fLines text lines plus fExtraHeight pixels.
class TGrowingEdit : public TEditControl {
 public:
  // Makes the window (hidden until shown); false when it cannot be made. Alignment -1 right,
  // 0 centred, anything else left.
  bool Create(plat::HWND parent, int id, const char* text, int x, int y, int width, int height, int16_t lineHeight,
              int16_t alignment, TextEditHost* owner);
  ~TGrowingEdit() override;
  bool AcceptsFont() override { return true; }
  // The window keeps its place and width and becomes n lines high.
  void SetLines(int16_t n);
  int16_t LineCount();

  int16_t fLines = 1;
  int16_t fLineHeight = 16;
  int16_t fExtraHeight = 0;
  TextEditHost* fOwner = nullptr;

 protected:
  // Every message of the window passes here first; the base hands it to the control.
  virtual plat::LRESULT WndProc(plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp);
  plat::LRESULT DefaultProc(plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp);

 private:
  static plat::LRESULT Dispatch(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp);
  plat::WNDPROC fControlProc = nullptr;
};

class TTextBoxEditor : public TGrowingEdit {
 public:
  // The editor over a text box of the style; memory full (-108) when it cannot be made.
  static TTextBoxEditor* New(plat::HWND parent, int id, const char* text, int x, int y, int width, int height,
                             int16_t lineHeight, int16_t alignment, TextEditHost* owner, const SKTextStyle& style);
  void EditCut() override;
  void EditClear() override;
  void EditUndo() override;
  void EditPaste() override;
  // The text as the control holds it (CR LF line breaks).
  std::string Text();
  int Width();
  int Height();

  int16_t fUndoLines = 1;
  SKTextStyle fStyle;
  // Losing the focus does not end the editing: set while the font dialog runs and while the
  // editing ends.
  int16_t fInFontDialog = 0;

 protected:
  plat::LRESULT WndProc(plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp) override;

 private:
  // Follows the control's line count after a message or an edit operation.
  void FollowLineCount();
  // Widens the editor for the clipboard's text: its longest line, and the lines around the
  // selection that the paste joins, each + 10 pixels. Answers the number of line breaks.
  int16_t WidenForPaste();
};

// The font command while a box is edited: the font dialog with the editor's style; a chosen
// font becomes the editor's (the box takes it when the editing ends). The dialog's own focus
// change does not end the editing.
void ChooseTextFont(TTextBoxEditor* editor, plat::HWND owner);

// The editing font: the font of the edited box's style, held while a box is edited (one box
// at a time).
plat::HFONT EditingFont();
void SetEditingFont(plat::HFONT font);
