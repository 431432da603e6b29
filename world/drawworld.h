// TDrawWorld: the world that is drawn. It keeps its bodies and gadgets in drawing order
// (back to front, chained by their in-front links), its things in the order they joined, the
// current reference frame, the marked objects, the vector handler and the background colour,
// and writes and reads document record 5010.
#pragma once

#include "world/refframe.h"
#include "world/thing.h"
#include "world/world.h"

constexpr int16_t kDrawWorldRecord = 5010;
constexpr int16_t kVectorHandlerRecord = 5250;

// Drawn objects in drawing order: entry 1 is drawn first (backmost).
class TDrawOrderList : public TSortedList {
 public:
  SK_CLASS(448, TSortedList)
  int Compare(NonAbstractObject* a, NonAbstractObject* b) override;
  virtual void Initialize() override;
  virtual void BringSelectionToFront();
  // The first n entries stay where they are; the selected ones follow them.
  virtual void SendSelectionToBack(int32_t n);

  TDrawLink* At(int32_t i) { return static_cast<TDrawLink*>(ListAt(i, this)); }
  // Each entry's in-front link becomes the next entry (with redraw), the last one's null.
  void Relink();
  // Inserts an object joining the world. One that comes unchained (made in code, not read)
  // sorts frontmost; the entry behind it, when it was the chain's front, gets it as its
  // in-front link, so the chain is the one a read of the world would give.
  void Join(TDrawLink* object);
  // Before an entry leaves: the one drawn behind it takes the entry's own in-front link, so no
  // chain keeps an object the world no longer holds.
  void Leave(TDrawLink* object);

 private:
  void Reorder(int32_t keep, bool selectedFirst);
};

class TDrawWorld : public TWorld {
 public:
  SK_CLASS(450, TWorld)
  ~TDrawWorld() override;
  void Initialize() override;

  void LinkAdded(TLink* object) override;
  void LinkRemoved(TLink* object) override;
  int16_t CanRead(int16_t tag) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                        TStreamObject* found) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void GetBackColor(SKColor* color) override { *color = fBackColor; }

  void MarkObject(TDrawLink* object) override;
  // Through the current reference frame, as the bodies are drawn.
  void WorldToQD(const ExtVector& v, SKPoint* out) override;
  void UnmarkAll() override;
  void AfterReadWorld() override;
  void EachMarkedObjectDo(LinkRoutine routine, void* data) override;
  int16_t GetFollowedTransform(TLink* object, TransformRecord* out) override;
  Extended GetForceScale() override;
  void ClearMarks() override;

  virtual void EachMarkedThingDo(LinkRoutine routine, void* data);
  virtual void EachMarkedGadgetDo(LinkRoutine routine, void* data);
  virtual void EachThingWithMark1Do(LinkRoutine routine, void* data);
  virtual void EachBodyAndPointDo(LinkRoutine, void*) {}
  virtual void RelinkDrawingOrder();
  virtual void FrameChanged() {}
  virtual TLink* GetVectorHandler() { return fVectorHandler; }
  virtual void SetVectorHandler(TLink* handler) { fVectorHandler = handler; }
  virtual void VectorDisplayChanged() {}
  virtual int16_t IsFrameRotated();
  // The colour dialog; nothing changes when it is cancelled. Answers whether a colour was set.
  virtual bool ChooseBackColor();
  virtual void SetBackColor(const SKColor& color);

  TDrawOrderList* fGadgets = nullptr;
  TDrawOrderList* fMasses = nullptr;
  TObjectList* fThings = nullptr;
  TReferenceFrame* fRefFrame = nullptr;
  TObjectList* fMarkedObjects = nullptr;
  int16_t fGadgetsSelectable = 0;
  TLink* fVectorHandler = nullptr;
  SKColor fBackColor;
  int16_t fBackIsWhite = 0;
};

// The colour dialog: given the initial colour as 8-bit red, green, blue, answers false when
// cancelled, else the chosen colour. The program installs the platform's dialog.
using ColorDialogProc = bool (*)(uint8_t* red, uint8_t* green, uint8_t* blue);
void SetColorDialogProc(ColorDialogProc proc);
// The world colour of an 8-bit dialog colour: each channel scaled to the full 16 bits, so
// that white chosen in the dialog is white.
SKColor ColorFromDialog(uint8_t red, uint8_t green, uint8_t blue);

TDrawWorld* NewDrawWorld();
