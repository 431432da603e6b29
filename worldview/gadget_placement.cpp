#include "worldview/gadget_placement.h"

#include <algorithm>

#include "run/output.h"
#include "toolbox/tagreader.h"
#include "world/gadget.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

void PlaceBlock(PlacementCursor* c, int32_t w, int32_t h, int32_t vw, int32_t vh) {
  if (h + c->bottom >= vh) {
    c->left = c->right;
    c->top = 0;
    c->bottom = h;
    c->right = c->left + w;
  } else if (w + c->right > vw) {
    *c = PlacementCursor{0, 0, w, h};
  } else {
    c->top = c->bottom;
    c->bottom += h;
    c->right = std::max(c->right, c->left + w);
  }
}

void TNewGadgetTracker::INewGadgetTracker(int16_t number, TUIWorld* world, int16_t canUndo, Handle data,
                                          int16_t flag) {
  fWorld = nullptr;
  IDragTracker(number, world, canUndo, data, flag);
  fTracksMouse = 0;  // placed where the cursor says when performed, without a drag
  fWorld = world;
  if (fWorld) fWorld->DeselectAll();
}

TLink* TNewGadgetTracker::FirstTrackedObject() const {
  if (!fObjects || !fObjects->RootLink() || fObjects->RootLink()->CountLinks() < 1) return nullptr;
  return dynamic_cast<TLink*>(fObjects->RootLink()->LinkAt(1));
}

void TNewGadgetTracker::BeforeChange() {
  std::vector<TGadget*> gadgets;
  if (fObjects && fObjects->RootLink())
    for (int32_t i = 1, n = fObjects->RootLink()->CountLinks(); i <= n; ++i)
      if (auto* g = dynamic_cast<TGadget*>(fObjects->RootLink()->LinkAt(i))) gadgets.push_back(g);
  // The block's extent from the view's origin, as the prototype placed it.
  int32_t w = 0, h = 0;
  for (TGadget* g : gadgets) {
    SKRect r = g->GetInvalRect();
    w = std::max<int32_t>(w, r.right);
    h = std::max<int32_t>(h, r.bottom);
  }
  if (fWorld && fWorld->fMainView) {
    PlacementCursor& c = fWorld->fPlacement;
    PlaceBlock(&c, w, h, fWorld->fMainView->fSize.h, fWorld->fMainView->fSize.v);
    for (TGadget* g : gadgets) g->OffsetBy(static_cast<int16_t>(c.left), static_cast<int16_t>(c.top));
  }
  TDragTracker::BeforeChange();
}

void TNewInOutputTracker::INewInOutputTracker(int16_t number, TUIWorld* world, TLink* first, TLink* second) {
  fFirstObject = fSecondObject = nullptr;
  fWorld = nullptr;
  IDragTracker(number, world, 1, nullptr, 0);
  fTracksMouse = 0;
  fWorld = world;  // the measured objects stay selected
  fFirstObject = first;
  fSecondObject = second;
}

void TNewOutputTracker::INewOutputTracker(int16_t number, TUIWorld* world, TLink* first, TLink* second) {
  INewInOutputTracker(number, world, first, second);
}

void TNewOutputTracker::DoChange() {
  TNewInOutputTracker::DoChange();
  auto* meter = dynamic_cast<TOutput*>(FirstTrackedObject());
  if (!meter) RaiseFailure(kMemFullErr, 0);
  meter->SetObjects(fFirstObject, fSecondObject);
  meter->FitSize();
  if (meter->fFramed && meter->fShowName) {
    const int16_t wide = static_cast<int16_t>(meter->GetTextWidth() + 31);
    if (meter->Width() < wide) meter->SetSize(MakeSKPoint(wide, meter->Height()));
  }
}
