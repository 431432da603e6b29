// The world's commands for its instruments and runs: placing meters, exporting their recorded
// values, the document the run commands belong to.
#include "run/exportcmd.h"
#include "toolbox/menus.h"
#include "worldview/gadget_placement.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

namespace {
// The Measure menu's commands name the meter prototypes of the resource library.
constexpr int16_t kFirstMeasureCommand = 5000;
constexpr int16_t kLastMeasureCommand = 5199;
}  // namespace

TCommand* TUIWorld::DoMenuCommand(int16_t command, int16_t* out) {
  const auto plain = static_cast<int16_t>(command & ~0x4000);
  if (plain == kExportDataCommand) {
    *out = 1;
    return fMainView ? fMainView->MakeExportCommand(plain, fMeters) : nullptr;
  }
  if (plain >= kFirstMeasureCommand && plain <= kLastMeasureCommand) {
    *out = 1;
    PrepareForEdit();
    TLink* first = nullptr;
    TLink* second = nullptr;
    MeasuredObjects(&first, &second);
    return Measure(plain, first, second);
  }
  return TRunWorld::DoMenuCommand(command, out);
}

void TUIWorld::SetupMenus() {
  TRunWorld::SetupMenus();
  EnableCommand(kExportDataCommand, fMeters && ListGetSize(fMeters) > 0);
}

TDocument* TUIWorld::RunDocument() { return fMainView ? fMainView->fDocument : nullptr; }

TCommand* TUIWorld::Measure(int16_t command, TLink* first, TLink* second) {
  auto* tracker = new (std::nothrow) TNewOutputTracker;
  FailIfNull(tracker);
  return InitializeOrFree(tracker, [&](TNewOutputTracker& t) { t.INewOutputTracker(command, this, first, second); });
}

void TUIWorld::MeasuredObjects(TLink** first, TLink** second) {
  std::vector<TDrawLink*> selected = Selection();
  *first = selected.size() == 1 ? selected.front() : nullptr;
  *second = nullptr;
}
