// Placing what Paste brings into the world with the mouse: the placed objects join the world as
// the tracker starts and follow the mouse until the user clicks (or presses, drags and lets go)
// where they belong; Escape gives the paste up and leaves the world as it was. The text and
// picture placements make their object from a prototype world and fill it with the pasted data.
#pragma once

#include <cstdint>
#include <vector>

#include "app/mouse_trackers.h"
#include "toolbox/ext_geometry.h"

class TGadget;
class TThing;
class TUIWorld;
struct SKPicture;

// The mouse side of a placement: the objects it moves, where they stood when the drag began,
// the press that ends it. Things move by the snapped world distance of the mouse from where
// the placement began, gadgets by the pixels the mouse moved.
class PlacementDrag {
 public:
  // The cursor in the tracker's view, as the tracking loop reports mouse points; kept as the
  // point the placement starts from.
  static void StartAtCursor(TCommand* tracker);
  // The placed things that move by themselves (a point on a placed body goes with its body),
  // and the placed gadgets.
  static std::vector<TThing*> PlacedThings(TDragTracker* tracker);
  static std::vector<TGadget*> PlacedGadgets(TDragTracker* tracker);
  // Takes the placed objects of the tracker, whose change has begun.
  void Begin(TDragTracker* tracker, SKLongPt mouse);
  // True when the placement is over: the press has been let go, or Escape gave it up. Before
  // the press the objects follow the mouse with the button up.
  bool Ended(TMouseTracker* tracker);
  // Keys go no further while the objects are placed; Escape gives the placement up.
  bool TakeKey(TMouseTracker* tracker, const plat::MSG& key);
  // One step of the loop: the objects follow the mouse (a press taken moves them to its point).
  void Step(TMouseTracker* tracker, SKLongPt& mouse);
  // The gadgets moved together so that the first one's top-left corner lies at the point.
  void MoveGadgetsTo(SKLongPt mouse);
  // The gadgets go to the mouse as soon as it is in the tracker's view (at once when it is
  // there already), and follow it from there.
  void GadgetsToMouse(TMouseTracker* tracker, SKLongPt mouse);
  bool Cancelled() const { return fCancelled != 0; }

 private:
  std::vector<TThing*> fThings;
  std::vector<ExtTriple> fPoses;
  std::vector<TGadget*> fGadgets;
  SKLongPt fViewPrevious{0, 0};
  SKLongPt fPressPoint{0, 0};
  int16_t fPressed = 0, fPressPending = 0, fCancelled = 0;
  int16_t fToMouse = 0, fAtMouse = 0;
  // Paste chosen with the mouse outside the view (a key, a menu over another window): the
  // objects stay at their place until the mouse comes into the view, and follow it from there,
  // by the movement since, instead of by the way from outside that would take them out of sight.
  int16_t fOutside = 0;
  ExtVector fEntered{0, 0};  // the tracker's way from its anchor when the mouse came in
};

// The placement phases of a tracker that places with the mouse: phase 0 begins the change (so
// the objects show at once), phase 1 follows the mouse, phase 2 ends or, after Escape, gives
// the change up (the tracker is then freed and the world read back as it was). With
// gadgetAtMouse the new gadgets' top-left corner goes to the mouse as soon as the mouse is in
// the view, and a press places it at the press's point.
TCommand* PlacementPhase(TDragTracker* tracker, PlacementDrag& drag, int16_t phase, SKLongPt& mouse,
                         bool gadgetAtMouse);

// Keeps a block of data for the object it places; the object comes from the prototype world
// of the command number.
class TPlaceTracker : public TDragTracker {
 public:
  SK_CLASS(473, TDragTracker)
  ~TPlaceTracker() override;
  // The block is the tracker's from here on (freed with it unless handed on).
  virtual void IPlaceTracker(int16_t number, TUIWorld* world, Handle data);
  // Low memory fails with -108 before anything changes, so a placement never leaves objects in
  // the world without the snapshots that undo it.
  void PrepareChange() override;
  void AfterChange() override;
  bool ButtonReleased() override { return fDrag.Ended(this); }
  bool TakeTrackingKey(const plat::MSG& key) override { return fDrag.TakeKey(this, key); }
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;
  // The placed object of the prototype, or null.
  TLink* PlacedObject() const;

  TUIWorld* fWorld = nullptr;
  Handle fData = nullptr;
  PlacementDrag fDrag;
};

// Places a picture gadget from prototype world 2011.
class TPlacePictureTracker : public TPlaceTracker {
 public:
  SK_CLASS(474, TPlaceTracker)
  virtual void IPlacePictureTracker(TUIWorld* world, Handle data);
};

// Places a pasted metafile picture: the clipboard's picture record at the start of the block
// becomes the picture of the gadget, which fits its size to it.
class TPlaceMetafileTracker : public TPlacePictureTracker {
 public:
  SK_CLASS(567, TPlacePictureTracker)
  // A placement given up before the gadget took the picture frees it.
  ~TPlaceMetafileTracker() override;
  // -25004 when the block holds no picture record that plays, -108 when the picture cannot be
  // made.
  virtual void Initialize(TUIWorld* world, Handle scrap);
  // The gadget takes the picture as it joins the world, so it is dragged showing it.
  void BeforeChange() override;

  SKPicture* fPastedPicture = nullptr;
};

// Places pasted text in a text box from prototype world 2010.
class TPlacePastedTracker : public TPlaceTracker {
 public:
  SK_CLASS(475, TPlaceTracker)
  virtual void IPlacePastedTracker(TUIWorld* world, Handle text);
  // The box takes the text block and fits its size as it joins the world, so it is dragged
  // showing the text.
  void BeforeChange() override;
};

// They own the block from the call on: -108 when memory is short (the block is freed); a failed
// initialiser frees the tracker and the block and passes its failure on.
TPlaceMetafileTracker* NewPlaceMetafileTracker(TUIWorld* world, Handle scrap);
TPlacePastedTracker* NewPlacePastedTracker(TUIWorld* world, Handle text);
