/*
 * Places new gadgets in a world and connects them to the objects they measure, drive or act on. An
 * initialiser takes in the prototype's objects, BeforeChange shifts them to the next free place
 * given by the world's placement cursor, and DoChange finishes them. Meters and inputs run the
 * inherited DoChange first and are attached afterwards, while action buttons are set up before it.
 * PlaceWithMouse, called after the initialiser, makes the gadgets follow the mouse.
 */
#include "worldview/gadget_placement.h"

#include <algorithm>

#include "run/actionbutton.h"
#include "run/input.h"
#include "run/output.h"
#include "toolbox/menus.h"
#include "toolbox/tagwriter.h"
#include "world/constraint.h"
#include "world/mass.h"
#include "world/body_points.h"
#include "toolbox/tagreader.h"
#include "world/gadget.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

// In a view of 400 by 300, blocks of 100 by 120 go to (0, 0) and (0, 120). The third would reach
// 360, so it starts a new column at (100, 0).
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
    // The column's right edge keeps the widest block so far, so that the next column clears all of
    // them.
    c->right = std::max(c->right, c->left + w);
  }
}

void TNewGadgetTracker::INewGadgetTracker(int16_t number, TUIWorld* world, int16_t canUndo, Handle data,
                                          int16_t flag) {
  fWorld = nullptr;
  IDragTracker(number, world, canUndo, data, flag);
  // This must follow IDragTracker and precede PlaceWithMouse, which turns tracking on again;
  // initialising after PlaceWithMouse would lose the mouse placement.
  fTracksMouse = 0;  // placed where the column layout says unless placed with the mouse
  fWorld = world;
  if (fWorld) fWorld->DeselectAll();
}

void TNewGadgetTracker::PlaceWithMouse() {
  // Without a view there is nothing to track in, and the gadgets stay where the column layout puts
  // them.
  fTracksMouse = fView ? 1 : 0;
  PlacementDrag::StartAtCursor(this);
}

TCommand* TNewGadgetTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TDragTracker::TrackPhase(phase, mouse, moved);
  // The inherited result is dropped: PlacementPhase decides which command tracking goes on with.
  return PlacementPhase(this, fDrag, phase, mouse, true);
}

// Links are counted from 1. The result is also null when the first object is not a TLink, so
// callers must test it.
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
  // The extent is measured from the origin, so the prototype's own margin counts as part of the
  // block: a gadget from 10 to 110 gives a width of 110.
  for (TGadget* g : gadgets) {
    SKRect r = g->GetInvalRect();
    w = std::max<int32_t>(w, r.right);
    h = std::max<int32_t>(h, r.bottom);
  }
  if (fWorld && fWorld->fMainView) {
    PlacementCursor& c = fWorld->fPlacement;
    PlaceBlock(&c, w, h, fWorld->fMainView->fSize.h, fWorld->fMainView->fSize.v);
    // All gadgets move by the same amount, which keeps their arrangement. The shift comes before
    // the inherited BeforeChange, so that step finds them already in place.
    for (TGadget* g : gadgets) g->OffsetBy(static_cast<int16_t>(c.left), static_cast<int16_t>(c.top));
  }
  TDragTracker::BeforeChange();
}

void TNewInOutputTracker::INewInOutputTracker(int16_t number, TUIWorld* world, TLink* first, TLink* second) {
  fFirstObject = fSecondObject = nullptr;
  fWorld = nullptr;
  // IDragTracker is called directly, not through INewGadgetTracker, because that would clear the
  // selection.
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
    // The meter is only ever widened: a text width of 80 asks for 111, so a meter of 100 grows and
    // one of 150 stays.
    const int16_t wide = static_cast<int16_t>(meter->GetTextWidth() + 31);
    if (meter->Width() < wide) meter->SetSize(MakeSKPoint(wide, meter->Height()));
  }
}

// The first kind that matches gives the answer, and the later ones are not tried even when it
// answers false.
bool DefineFromInputs(TLink* object, int16_t item, const PString& name1, const PString& name2, Extended* value1,
                      Extended* value2, Extended* low1, Extended* high1, Extended* low2, Extended* high2) {
  // The kinds that answer Define; their answers go to their bases for items they do not know.
  if (auto* m = dynamic_cast<TMass*>(object))
    return m->ApplyInput(item, name1, name2, value1, value2, 0, low1, high1, low2, high2);
  if (auto* p = dynamic_cast<TPoint*>(object))
    return p->ApplyInput(item, name1, name2, value1, value2, 0, low1, high1, low2, high2);
  if (auto* c = dynamic_cast<TConstraint*>(object))
    return c->ApplyInput(item, name1, name2, value1, value2, 0, low1, high1, low2, high2);
  return false;
}

void TNewInputTracker::INewInputTracker(int16_t number, TUIWorld* world, TLink* driven) {
  INewInOutputTracker(number, world, driven, nullptr);
}

void TNewInputTracker::PrepareChange() {
  TNewInOutputTracker::PrepareChange();
  if (fCanUndo && fFirstObject) {
    // The object is queued in both writers because DoChange alters it as well as adding the
    // inputs; without undo neither needs it.
    if (fBeforeWriter) fBeforeWriter->QueueObject(0, fFirstObject);
    if (fAfterWriter) fAfterWriter->QueueObject(0, fFirstObject);
  }
}

void TNewInputTracker::DoChange() {
  TNewInOutputTracker::DoChange();
  TInput* inputs[2] = {nullptr, nullptr};
  if (fObjects && fObjects->RootLink()) {
    TStreamObject* root = fObjects->RootLink();
    for (int32_t i = 1, k = 0, n = root->CountLinks(); i <= n && k < 2; ++i)
      if (auto* in = dynamic_cast<TInput*>(root->LinkAt(i))) inputs[k++] = in;
  }
  // One input is enough. A missing second one leaves an empty name and zeros for the second half
  // of the Define call.
  if (!inputs[0]) RaiseFailure(kMemFullErr, 0);
  PString names[2];
  Extended values[2] = {0, 0}, low[2] = {0, 0}, high[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    TInput* in = inputs[k];
    if (!in) continue;
    // The property refers to the input by its ID, so the input with ID 7 is written as Input[7].
    names[k] = PString(("Input[" + std::to_string(in->GetID()) + "]").c_str());
    values[k] = in->fValue;
    in->SetObjects(fFirstObject, nullptr);
    in->GetRange(&low[k], &high[k]);
  }
  if (fFirstObject && DefineFromInputs(fFirstObject, fNumber, names[0], names[1], &values[0], &values[1], &low[0],
                                       &high[0], &low[1], &high[1])) {
    // The inputs become dependents only when the object accepted the property; otherwise they keep
    // their own values and ranges.
    for (TInput* in : inputs)
      if (in) fFirstObject->AddDependent(in);
  }
  for (int k = 0; k < 2; ++k) {
    TInput* in = inputs[k];
    if (!in) continue;
    // The range is widened before the value is set, so the value already lies inside it: a value
    // of 12 with a range of 0 to 10 makes the range 0 to 12.
    in->SetRange(std::min(values[k], low[k]), std::max(values[k], high[k]));
    in->SetValue(values[k], 1);
    ShowLabelAndValue(in, fNumber, fFirstObject);
  }
}

void ShowLabelAndValue(TInput* input, int16_t command, TLink* driven) {
  if (input->fName.empty()) {
    // The command's menu text names what the input drives, with the driven object's name.
    // The menus carry the commands under their twin numbers.
    PString label;
    if (!GetMenuItemText(0, plat::UINT(uint16_t(command | kTwinBit)), plat::MF_BYCOMMAND, 60, &label))
      GetMenuItemText(0, plat::UINT(uint16_t(command)), plat::MF_BYCOMMAND, 60, &label);
    std::string name;
    // The ampersand marks the shortcut letter in a menu text and is dropped: "&Mass" for an object
    // named "Block" becomes "Mass of Block".
    for (char c : label.view())
      if (c != '&') name += c;
    if (name.empty()) name = "Input";
    auto* named = dynamic_cast<TNamedLink*>(driven);
    if (named && !named->fName.empty()) name += " of " + std::string(named->fName.view());
    input->SetName(PString(name.c_str()));
  }
  input->SetShowName(1);
  input->SetShowValue(1);
  // A vertical slider's value stands right of its track: the gadget makes room for it.
  if (input->fStyle == kInputSlider && input->fVertical)
    input->SetSize(MakeSKPoint(static_cast<int16_t>(input->fSliderBreadth + kInputValueRoom), input->fSliderLength));
  // The label stands above the gadget: it stays inside the view.
  const SKRect all = input->GetInvalRect();
  if (all.top < 0) input->OffsetBy(0, static_cast<int16_t>(-all.top));
}

void TNewGadgetKindTracker::INewGadgetKindTracker(TUIWorld* world, int16_t kind) {
  INewGadgetTracker(kind == kActionOpen ? 1302 : cGadgetKind, world, 1, nullptr, 0);
  fKind = kind;
}

void TNewGadgetKindTracker::DoChange() {
  auto* button = dynamic_cast<TActionButton*>(FirstTrackedObject());
  if (!button) RaiseFailure(kMemFullErr, 0);
  // The kind is set before the inherited DoChange, so the button already has its action and fitted
  // size when that runs.
  button->SetActionKind(fKind);
  button->fJustPlaced = 1;
  button->FitSize();
  TNewGadgetTracker::DoChange();
}

void TNewOpenButtonTracker::INewOpenButtonTracker(TUIWorld* world, int16_t kind, const OpenFileReply& file) {
  // A copy is taken before the prototype is brought in, so the file details no longer depend on
  // the caller's record.
  const OpenFileReply spec = file;
  INewGadgetKindTracker(world, kind);
  // A failure here frees the tracker through its maker (InitializeOrFree).
  auto* button = dynamic_cast<TOpenActionButton*>(FirstTrackedObject());
  if (!button) RaiseFailure(kMemFullErr, 0);
  // The kind is set here, ahead of the document details, without waiting for DoChange, which sets
  // the same kind again.
  button->SetActionKind(fKind);
  button->SetDocumentSpec(spec.dirRef, spec.fileType, 0, spec.name);
}
