// What the tagged record stream needs of the objects it writes and reads, and of the value
// objects of their properties. The world's link class and the equation value class implement
// these interfaces; the toolbox's writers and readers know objects only through them.
#pragma once

#include <cstdint>

#include "toolbox/object.h"

class TTagWriter;
class TTagReader;

// The object side of the record contract. Links are mutual; an object's links are the objects
// it is linked to, 1-based in list order.
class TStreamObject {
 public:
  virtual ~TStreamObject() = default;

  virtual int16_t GetID() const = 0;
  virtual void SetID(int16_t id) = 0;

  // Nonzero when the object takes a record of this tag although another section names it.
  virtual int16_t CanRead(int16_t tag) = 0;
  // An object of the target world that claims a section may keep itself as it is: it answers
  // a new object of its own class, which reads the section in its place and is freed with the
  // read, while the section's id names the claiming object. Null: it reads the section itself.
  virtual TStreamObject* NewClaimStandIn() { return nullptr; }
  // Reads the record's data with the reader's items; nonzero when taken.
  virtual int16_t ReadRecord(TTagReader* reader, int16_t tag) = 0;
  // One pending link of a record, resolved by id after the whole stream was read.
  virtual void ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                                TStreamObject* found) = 0;
  virtual void EndRead(TTagReader* reader) = 0;

  virtual void WriteObject(TTagWriter* writer, int16_t byReference) = 0;
  // Writes the data items of one record; the tag is already written.
  virtual void WriteRecord(int16_t tag, TTagWriter* writer) = 0;

  // Record bytes kept for the object (records a text reader did not understand); null if none.
  virtual Handle GetExtraData() const = 0;
  // Replaces the extra data by a copy of the block (which stays the caller's).
  virtual void SetExtraData(Handle block) = 0;

  virtual int32_t CountLinks() const = 0;
  virtual TStreamObject* LinkAt(int32_t index) const = 0;
  // Links the two objects both ways.
  virtual void LinkTo(TStreamObject* other) = 0;
  // Unlinks the object from everything and disposes of it (worlds and root links survive).
  virtual void UnlinkAll() = 0;
  virtual void FreeLinkedObjects() = 0;
  // Raises the id until no other object linked to either owner (or an owner itself) has it.
  virtual void MakeUniqueIDAmong(TStreamObject* firstOwner, TStreamObject* secondOwner) = 0;

  // World operations a finished read calls on its target world; nothing in other objects.
  virtual void AfterRead() {}
  virtual void DrawAll() {}
  // A new world of this world's own class holding no objects, into which validation builds
  // read a document written from this world back; null for other objects (no check is made).
  virtual TStreamObject* NewEmptyWorld() { return nullptr; }

  // Frees the object without unlinking it (destruction).
  virtual void FreeStreamObject() = 0;
};

// The value object of an editable property: a constant or a formula text.
class TStreamValue {
 public:
  virtual ~TStreamValue() = default;
  virtual bool IsFormula() const = 0;
  virtual Extended GetConstant() const = 0;
  // The formula text, at most 255 characters.
  virtual void GetFormulaText(PString* out) const = 0;
  virtual void SetConstant(Extended value) = 0;
  virtual void SetFormula(const PString& text) = 0;
  // The number the value holds: the constant, or for a formula the number it was last given
  // (its evaluation at the frame shown, or the constant it was before it became a formula).
  virtual Extended HeldValue() const = 0;
  // Gives a formula the number it holds, its text unchanged.
  virtual void HoldValue(Extended value) = 0;
  // A text that is a number becomes the constant, any other text the formula.
  virtual void SetFromText(const PString& text) = 0;
};

// The link objects a reader makes itself: the plain link that holds kept records of a section
// no class reads, and the root link that holds what it read until the read is finished. The
// world object model installs them when its module starts.
struct StreamLinkFactory {
  TStreamObject* (*newPlainLink)() = nullptr;
  TStreamObject* (*newRootLink)() = nullptr;
};
void SetStreamLinkFactory(const StreamLinkFactory& factory);
const StreamLinkFactory& GetStreamLinkFactory();

// Creates an initialised object of the registered class with this signature; null when no
// class has it. The reader creates objects of the record type table through this.
TStreamObject* NewStreamObjectBySignature(FourCharCode signature);
