// The value object of every physical property: a number or a formula text of the engine's
// equation language. Formulas name other objects by their id in square brackets ([5]); the
// class finds, tests and renumbers such references, and asks the engine to check a formula.
#pragma once

#include <cstdint>

#include "toolbox/object.h"
#include "toolbox/streamobject.h"

using UnitCode = uint32_t;
constexpr UnitCode kUndefinedUnit = 0x88888888;

class TEquation : public NonAbstractObject, public TStreamValue {
 public:
  SK_CLASS(535, NonAbstractObject)
  ~TEquation() override;

  int32_t GetTextLength() const { return fTextLength; }
  const char* GetTextPtr() const { return fText; }
  void Initialize() override;
  virtual void StoreValue(Extended x);
  virtual void CopyFrom(const TEquation& source);
  // Drops any formula and holds the number.
  virtual void SetValue(Extended x);
  virtual void SetTextBytes(const char* chars, int32_t length);
  // Holds the text as a formula (an empty text too).
  void SetFormula(const PString& text) override { SetText(text); }
  virtual void SetText(const PString& text);
  virtual void SetTextFromBlock(const char* chars, int32_t length);
  // A text that is a number in full becomes that number; any other text the formula.
  void SetFromText(const PString& text) override;
  // Without the append flag the block is resized to the text and takes its characters.
  virtual void CopyTextToBlock(int16_t append, Handle block) const;
  virtual void GetText(PString* out) const;
  virtual void AppendText(const PString& text);
  virtual void AppendEquation(const TEquation& other);
  virtual bool IsEqual(const TEquation& other) const;
  virtual bool IsNonZeroNumber() const;
  // Checks the formula with the engine: 0 or the engine's code mapped into the program's
  // space. A text that is a plain number becomes that number times the factor.
  virtual int16_t ParseEquationText(UnitCode* unit, Extended factor);
  // Rewrites the first "[old]" of the formula as "[new]".
  virtual void ReplaceReference(int16_t oldId, int16_t newId);
  virtual bool HasReference(int16_t id) const;
  virtual void ClearText();
  // The callback gets the id of every "[n]" reference of the formula, in order.
  virtual void ForEachReference(void* context, void (*callback)(int32_t id, void* context)) const;
  virtual void SetTextLength(int32_t length);
  int32_t GetSpare() const { return fSpare; }

  // The value-object side of the record stream.
  bool IsFormula() const override { return fIsFormula != 0; }
  Extended GetConstant() const override { return fValue; }
  void GetFormulaText(PString* out) const override { GetText(out); }
  void SetConstant(Extended value) override { SetValue(value); }
  Extended HeldValue() const override { return fValue; }
  void HoldValue(Extended value) override { StoreValue(value); }

  int32_t fSpare = 0;
  Extended fValue = 0;
  int16_t fIsFormula = 0;
  char* fText = nullptr;
  int32_t fTextLength = 0;
};

// Constructs and initialises an equation holding the number 0; -108 when memory is short.
TEquation* NewEquation();

// A real as formula text: 21 significant digits in the C locale, enough to read back every
// Extended exactly, whatever the display precision.
void ExtendedToText(const Extended* value, PString* out);
