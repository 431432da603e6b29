// Dialog parts: the 'more' part of a dialog with 'more' and 'less' buttons, built when shown
// and removed when hidden, the dialog growing and shrinking by the part's height.
#include "dialog_fixture.h"
#include "dialogs/native_dialog.h"
#include "world/link.h"

using namespace plat;

namespace {

const char* kPartResources = R"(descriptions
  1039 "1;1;1;TEditText 4 'base'"
  1040 "1;1;1;TEditText 6 'more'"
end
dialog 1039 "Settings" 0 0 200 100
  edit 4 "" 70 8 80 12
  edit 6 "" 70 40 80 12
  button 453 "More" 8 80 42 14
  button 454 "Less" 8 80 42 14 hidden
  button 1 "OK" 100 80 42 14 default
  button 2 "Cancel" 150 80 42 14
end
resource "MDDi" 1039
  i16 40
end
descriptions
  1200 "1;1;1;TEditText 4 'base'"
  1201 "1;1;1;TEditText 6 'aaaa'"
  1202 "1;1;1;TEditText 8 'bbbb'"
end
dialog 1200 "Palette" 0 0 200 60
  edit 4 "" 70 8 80 12
  edit 6 "" 70 24 80 12
  edit 8 "" 70 40 80 12
end
# Release everything without targets; part 1201 for 'aaaa' objects, 1202 for 'bbbb' ones.
resource "l)(a" 1200
  i16 1 2
  text "aaaa"
  i16 1201 0
  text "bbbb"
  i16 1202 0
end
)";

// An edited object of one signature.
class TSigned : public TLink {
 public:
  explicit TSigned(FourCharCode s) : signature(s) {}
  bool IsKindOfSignature(FourCharCode s) override { return s == signature; }
  FourCharCode signature;
};

class DialogParts : public DialogTest {
 protected:
  void SetUp() override { Install(kPartResources); }
};

int Height(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return r.bottom - r.top;
}

TEST_F(DialogParts, TheMorePartGrowsTheDialogByItsHeight) {
  TDialogWindow* w = NewDialogWindow(1039, nullptr);
  ASSERT_TRUE(w && skMember(w, 457));
  w->ShowModeless();
  HWND dlg = w->fNative->fHwnd;
  ShowWindow(dlg, SW_SHOW);
  auto* window = static_cast<TObjectDialogWindow*>(w);
  EXPECT_EQ(window->FindPartItem(1040), nullptr);
  // The platform's base height adjusted (16 is 13, 20 is 16, else 3 less), times 40 eighths.
  RECT unit{0, 0, 4, 8};
  MapDialogRect(dlg, &unit);
  const int b = unit.bottom == 16 ? 13 : unit.bottom == 20 ? 16 : unit.bottom - 3;
  const int grown = 40 * b / 8;
  const int before = Height(dlg);

  PressButton(kButtonMore)(dlg);
  EXPECT_NE(window->FindPartItem(1040), nullptr);
  EXPECT_EQ(Height(dlg), before + grown);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, kButtonMore)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, kButtonLess)));
  SaveDialogImage(dlg, ArtifactPath("DialogParts.TheMorePartGrowsTheDialogByItsHeight"));

  w->ShowPart(1040, 1);  // shown already: nothing changes
  EXPECT_EQ(Height(dlg), before + grown);

  PressButton(kButtonLess)(dlg);
  EXPECT_EQ(window->FindPartItem(1040), nullptr);
  EXPECT_EQ(Height(dlg), before);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, kButtonMore)));
  DestroyWindow(dlg);
}

TEST_F(DialogParts, APalettesPartsFollowTheClassesOfItsTargets) {
  auto* w = new TPaletteDialogWindow;
  DialogOpenRecord r;
  r.window = w;
  r.idCopy = r.cancelResult = 1200;
  r.dialogId = 1200;
  w->Open(r, nullptr, nullptr);
  w->ShowModeless();
  HWND dlg = w->fNative->fHwnd;
  TObjectList* targets = NewList();
  auto* a = new TSigned(MakeFourCharCode("aaaa"));
  auto* b = new TSigned(MakeFourCharCode("bbbb"));
  a->Initialize();
  b->Initialize();
  ListInsertLast(b, targets);
  w->SetDialogTarget(targets, nullptr, nullptr, 1);
  w->UpdateSelectionParts(1);
  EXPECT_EQ(w->FindPartItem(1201), nullptr);
  EXPECT_NE(w->FindPartItem(1202), nullptr);

  // The entry first in the table for any target decides the primary part.
  ListInsertLast(a, targets);
  w->UpdateSelectionParts(1);
  EXPECT_NE(w->FindPartItem(1201), nullptr);

  // Without targets, a table whose first word is not 0 releases every item.
  ListDelete(a, targets);
  ListDelete(b, targets);
  w->UpdateSelectionParts(1);
  EXPECT_EQ(ListGetSize(w->fNative->fItems), 0);
  w->SetDialogTarget(nullptr, nullptr, nullptr, 0);
  DestroyWindow(dlg);
  a->Free();
  b->Free();
  targets->Free();
}

}  // namespace
