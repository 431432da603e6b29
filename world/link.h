// TLink, the root of every object that lives in a world or a document: mutual links to other
// objects, a 16-bit id, an owner (the world that holds it), the dependents its formulas name,
// kept record bytes, the typed property families keyed by four-character codes, and the
// record protocol through which it writes and reads itself.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "world/equation.h"
#include "toolbox/dynarray.h"
#include "toolbox/object.h"
#include "toolbox/streamobject.h"
#include "toolbox/streamtypes.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"

class TLink;
class THistoryCursor;

// What a change command keeps of a record for undo: (object, tag); tag -2 the whole object.
class TLinkChangeRecorder {
 public:
  virtual ~TLinkChangeRecorder() = default;
  virtual void RecordTag(TLink* object, int16_t tag) = 0;
};

using TagRoutine = void (*)(int16_t tag, void* data);
using ValueRoutine = void (*)(TEquation* value, void* data);
using LinkRoutine = void (*)(TLink* object, void* data);

// A link object is itself the object list of the objects it is linked to.
class TLink : public TObjectList, public TStreamObject {
 public:
  SK_CLASS(421, TObjectList)
  TLink() = default;
  ~TLink() override;

  // Links on, id 1 and its text, no owner, no dependents, no extra data.
  void Initialize() override;

  // ---- ids and lifetime ----
  void SetID(int16_t id) override;
  virtual TLink* GetContext();
  virtual bool IsKindOfSignature(FourCharCode signature);
  void UnlinkAll() override;
  void FreeLinkedObjects() override;
  virtual void FreeObject();
  virtual int16_t GetDialogCommand() { return 0; }

  // ---- properties: a get answers nonzero when it knows the code and filled the outputs ----
  virtual int16_t GetSpecialProperty(FourCharCode code);
  virtual void SetSpecialProperty(FourCharCode code);
  virtual int16_t GetShortProperty(FourCharCode code, int16_t* value, int16_t* enabled);
  virtual void SetShortProperty(FourCharCode code, int16_t value);
  virtual int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled);
  virtual void SetBooleanProperty(FourCharCode code, int16_t value);
  virtual int16_t GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled);
  virtual void SelectRadioProperty(FourCharCode code);
  // The object's own value object for the code, or null.
  virtual TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper,
                                      UnitCode* unit, int16_t* enabled);
  virtual void SetValueProperty(FourCharCode code, TEquation* value);
  virtual int16_t GetStringProperty(FourCharCode code, PString* value, int16_t* enabled);
  virtual void SetStringProperty(FourCharCode code, const PString& value);
  virtual int16_t GetRealProperty(FourCharCode code, Extended* value, Extended* lower,
                                  Extended* upper, UnitCode* unit, int16_t* enabled);
  virtual void SetRealProperty(FourCharCode code, Extended value);
  virtual int16_t GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled);
  virtual void SetPopupProperty(FourCharCode code, int16_t item);
  virtual int16_t GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled);
  virtual void SetColorProperty(FourCharCode code, const SKColor& color);
  virtual int16_t GetLongProperty(FourCharCode code, int32_t* value, int16_t* enabled);
  virtual int16_t GetCommandState(int16_t command, int16_t* enabled, int16_t* checked);
  virtual void DoObjectCommand(int16_t command, int16_t on);

  // ---- notices ----
  virtual void LinkAdded(TLink* object);
  virtual void LinkRemoved(TLink* object);
  virtual void RelayToDependents(TLink* sender, TLink* first, TLink* second,
                                 TLinkChangeRecorder* command);
  virtual void LinkChanged(TLink* sender, int16_t code);
  virtual void LinkMoved(TLink* object);
  // A linked object is about to change (a point highlighted for a move tells the objects
  // attached to it); nothing here.
  virtual void LinkAboutToChange(TLink*) {}
  virtual void LinkNeedsRedraw(TLink* object);
  virtual void AddLinksAndRelay(TLink* first, TLink* second, TLinkChangeRecorder* command);
  virtual PString GetKindName() const;

  // ---- records ----
  int16_t CanRead(int16_t tag) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  virtual void ReadValues(TTagReader* reader, int16_t count);
  void ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                        TStreamObject* found) override;
  void EndRead(TTagReader* reader) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  virtual void WriteValues(TTagWriter* writer);
  void WriteObject(TTagWriter* writer, int16_t byReference) override;
  virtual void WriteRecords(TTagWriter* writer);
  virtual void ForgetFrames(int16_t frame);
  virtual int16_t CountValues();
  virtual void TellParts(int16_t code, int32_t value);
  // Shows a recorded frame: the object reads the values its record 1600 lists, in that order,
  // from the cursor, which stands on its first value, and advances it past each one read.
  virtual void TellFrame(int16_t frame, THistoryCursor* cursor);
  virtual void LinkIDChanged(TLink* object, int16_t oldId);
  virtual void NoteTagsOfValue(TEquation* value, TagRoutine routine, void* data);
  virtual void LinkedObjectRemoved(TLink* object);
  virtual void EachValue(ValueRoutine routine, void* data);
  virtual void Changed(TEquation* part);
  virtual TLink* GetOwner();
  virtual void UnitsChanged();
  virtual void NumberFormatChanged();
  virtual void WriteAsPart(TTagWriter* writer);
  virtual void PrepareForEdit();
  virtual void DoToProperty(FourCharCode code, int16_t* handled, TagRoutine routine, void* data);
  // The records a settings dialog (its command number) can change, for its undo snapshot.
  virtual void DoToAnyProperty(int16_t dialogCommand, int16_t* handled, TagRoutine routine, void* data);
  // The other objects that setting the property changes along with this one (a joint's points
  // that locking it brings together), each handed to the routine, so that an undoable change
  // keeps them too; none here.
  virtual void EachObjectChangedWith(FourCharCode code, void (*routine)(TLink* object, void* data), void* data) {
    (void)code, (void)routine, (void)data;
  }
  virtual bool IsRecorder() { return false; }
  virtual void InvalidateScene();
  virtual void InvalidateAll();
  virtual bool GoesWith(TLink* object);
  virtual int32_t GetDrawContext();
  virtual void CursorsChanged();
  virtual void NoteUser(FourCharCode code, TLink* user);
  virtual void GetBackColor(SKColor* color);

  // ---- links (non-virtual) ----
  static void LinkAdd(TLink* self, TLink* other);
  static void LinkRemove(TLink* self, TLink* other);
  static TLink* ReplaceLink(TLink* self, TLink* old, TLink* replacement);
  void BroadcastToLinks(int16_t code);
  void AddDependent(TLink* object);
  void ForEachDependent(LinkRoutine routine, void* data);
  TLink* FindByID(int16_t id);
  PString GetReferenceText() const;
  void SetExtraData(Handle block) override;
  int16_t SetUnlinkAllowed(int16_t allowed);
  void EachFormula(ValueRoutine routine, void* data);

  int32_t CountLinks() const override { return fCount; }
  TStreamObject* LinkAt(int32_t index) const override { return LinkedAt(index); }
  TLink* LinkedAt(int32_t index) const;
  bool IsLinkedTo(const TLink* other) const;
  bool HasDependent(const TLink* object) const;
  // The linked objects as they are now, for walks that link or unlink on the way.
  std::vector<TLink*> LinksSnapshot() const;

  // ---- the stream side ----
  int16_t GetID() const override { return fID; }
  Handle GetExtraData() const override { return fExtraData; }
  void LinkTo(TStreamObject* other) override;
  void MakeUniqueIDAmong(TStreamObject* firstOwner, TStreamObject* secondOwner) override;
  void FreeStreamObject() override { Free(); }

  int16_t fUnlinkAllowed = 0;
  int16_t fID = 0;
  char fIDText[16] = {};
  TLink* fOwner = nullptr;
  TObjectList* fDependents = nullptr;
  Handle fExtraData = nullptr;
};

// Raises the object's id until neither owner (when set), nor another object linked to either
// owner, has it; the lists are searched backward. Either owner may be null.
void MakeUniqueID(TLink* object, TLink* firstOwner, TLink* secondOwner);

// Registers class T under its name and signature, made by its constructor.
template <class T>
void RegisterClassOf(const char* name, FourCharCode signature) {
  skRegisterClass(PString(name), signature, T::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) T(); }, sizeof(T));
}

// Reads a block item (32-bit length and bytes) that the reader keeps no use for.
void ReadAndDropHandle(TTagReader* reader);

// Copies source into destination and keeps the owner's dependents in step with the formula.
void SetValueFromObject(TLink* self, TEquation* destination, TEquation* source);

// The reader's holder of the objects it read: id -400, and UnlinkAll empties it without
// freeing it.
class TRootLink : public TLink {
 public:
  SK_CLASS(425, TLink)
  void Initialize() override;
  void FreeObject() override {}
};

// A new empty object list; null when memory is short.
TObjectList* NewLinkList();

TLink* NewLink();
TRootLink* NewRootLink();

// Registers the link class ("TLink", 'unrc') and gives the record stream its link objects.
void InitLinkModule();
