// The floating palettes of the application follow the active world: they edit its selection,
// choose their parts by the selected objects' classes, and fill their items again when the
// selection, the selected objects' values, the display units or the number format change.
#include <vector>

#include "app/document.h"
#include "dialogs/dialog_window.h"
#include "worldview/uiworld.h"
#include "worldview/worldview.h"
#include "world/world_commands.h"

TObjectDialogWindow* (*gFloatingPalette)(int16_t palette) = nullptr;

namespace {

constexpr int16_t kFloatingPaletteIds[] = {cInformationPalette, cDisplayPalette};

// The world's floating windows that are still the application's palettes: a world can outlive
// the palettes (they go when the application does), and then has none to tell.
std::vector<TObjectDialogWindow*> LivePalettes(TObjectList* windows) {
  std::vector<TObjectDialogWindow*> out;
  if (!windows || !gFloatingPalette) return out;
  for (int32_t i = 1; i <= ListGetSize(windows); ++i) {
    auto* window = static_cast<TObjectDialogWindow*>(ListAt(i, windows));
    for (int16_t id : kFloatingPaletteIds)
      if (window && gFloatingPalette(id) == window) out.push_back(window);
  }
  return out;
}

}  // namespace

void TUIWorld::JoinFloatingPalettes() {
  fFloatingWindows = NewList();
  FailIfNull(fFloatingWindows);
  if (!gFloatingPalette) return;
  for (int16_t id : kFloatingPaletteIds)
    if (TObjectDialogWindow* palette = gFloatingPalette(id)) ListInsertLast(palette, fFloatingWindows);
}

void TUIWorld::TellFloatingWindows(int16_t flag) {
  for (TObjectDialogWindow* palette : LivePalettes(fFloatingWindows)) {
    if (flag) {
      palette->SetDialogTarget(fSelection, RunDocument(), this, 1);
    } else if (fSelection && palette->fTargets == fSelection) {
      palette->SetDialogTarget(nullptr, nullptr, nullptr, 0);
    }
  }
}

void TUIWorld::TellFloatingWindowsEdited(int16_t flag) {
  for (TObjectDialogWindow* palette : LivePalettes(fFloatingWindows))
    if (fSelection && palette->fTargets == fSelection) palette->RequestRefresh(flag ? 1 : 0);
}

void TUIWorld::UnitsChanged() {
  TRunWorld::UnitsChanged();
  if (fActive)
    for (TObjectDialogWindow* palette : LivePalettes(fFloatingWindows)) palette->UnitsChanged();
  for (int32_t i = 1; fViews && i <= ListGetSize(fViews); ++i)
    static_cast<TWorldView*>(ListAt(i, fViews))->ScaleChanged();
}

void TUIWorld::NumberFormatChanged() {
  TRunWorld::NumberFormatChanged();
  if (fActive)
    for (TObjectDialogWindow* palette : LivePalettes(fFloatingWindows)) palette->NumberFormatChanged();
  for (int32_t i = 1; fViews && i <= ListGetSize(fViews); ++i)
    static_cast<TWorldView*>(ListAt(i, fViews))->WorldChanged();
}

void TUIWorld::FreeLinkedObjects() {
  TellFloatingWindows(0);
  TRunWorld::FreeLinkedObjects();
}
