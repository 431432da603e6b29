// Vector entries: one shown vector of a vector thing. TVector reads a body's velocity from its
// velocity values; TEquationVector takes x and y from two formulas the engine records every
// frame; TPairVector shows a force field's forces per pair of bodies (a count formula and up to
// five x/y pairs); TContactVector the normal or friction forces of a body's contacts.
#pragma once

#include <cstdint>
#include <vector>

#include "world/equation.h"
#include "toolbox/ext_geometry.h"
#include "toolbox/pstring.h"
#include "toolbox/streamtypes.h"

class TGlobalVectorHandler;
class TVectorThing;
class TVectorCanvas;
class TTagWriter;
class THistoryCursor;

// A value not recorded yet: the single-precision 3.4e38 (bits 0x7F7FC99E) widened.
extern const Extended kNoValue;

class TVector : public NonAbstractObject {
 public:
  SK_CLASS(546, NonAbstractObject)
  ~TVector() override;

  virtual void Reset();
  virtual void InitVector(int16_t kind, TVectorThing* thing, TGlobalVectorHandler* handler);
  virtual void BuildEquations();
  virtual int16_t CountValues();
  virtual void ReadFrameValues(int16_t code, THistoryCursor* cursor);
  virtual void WriteEquations(TTagWriter* writer, int16_t* count);
  virtual void Draw(TVectorCanvas* canvas, SKPoint anchorPoint, const ExtVector& anchor);
  virtual void DrawWithOptions(TVectorCanvas* canvas, SKPoint anchorPoint, const ExtVector& anchor,
                               bool useSettings, int16_t showX, int16_t showY, int16_t showMagnitude,
                               int16_t showNames);
  virtual void GetArrowPoints(SKPoint anchorPoint, const ExtVector& anchor, bool tail, SKPoint* a,
                              SKPoint* b);
  virtual void GetHead(const ExtVector& anchor, ExtVector* head);
  virtual void GetFieldState(int16_t* depends, int16_t* settled) const;
  virtual bool GetScaledVelocity(int16_t kind, ExtVector* v);
  virtual void SetColorAndScale(const SKColor& color, Extended scale);
  virtual void SetDrawFlags(int16_t sum, int16_t tail);
  virtual void ApplySettings();
  virtual void SetFieldState(int16_t depends, int16_t settled);
  virtual void SetFromDrag(int16_t kind, const ExtVector& v);
  virtual bool HitTest(SKPoint mouse, SKPoint anchorPoint, const ExtVector& anchor, int16_t* part);
  virtual void FieldAdded();
  virtual void FieldRemoved();
  virtual void FieldChanged();
  virtual void SettingsChanged() { ApplySettings(); }
  virtual void ThingChanged() {}
  virtual bool NeedsEquations();

  // The equation at a 1-based list position, or null.
  TEquation* EquationAt(int16_t position) const;
  int16_t ListSize() const { return static_cast<int16_t>(fEquations.size()); }
  // The current value at a position; kNoValue when there is none.
  Extended ValueAt(int16_t position) const;
  void FreeEquations();
  // A new equation with the text and kNoValue, appended.
  void AppendEquation(const PString& text);

  TGlobalVectorHandler* fVectorHandler = nullptr;
  TVectorThing* fThing = nullptr;
  int16_t fVectorKind = 0;
  SKColor fVectorColor{};
  Extended fVectorScale = 0;
  int16_t fSumContacts = 0;
  int16_t fTailAtObject = 0;
  int16_t fDependsOnField = 0;
  int16_t fSettled = 0;
  int16_t fFirstPair = 0;
  int16_t fEquationCount = 0;
  bool fHasList = false;
  std::vector<TEquation*> fEquations;  // owned
  int16_t fBuilt = 0;
  PString fVectorName;
};

class TEquationVector : public TVector {
 public:
  SK_CLASS(550, TVector)
  void BuildEquations() override;
  void GetHead(const ExtVector& anchor, ExtVector* head) override;
};

class TPairVector : public TVector {
 public:
  SK_CLASS(551, TVector)
  void Reset() override;
  void BuildEquations() override;
  void ReadFrameValues(int16_t code, THistoryCursor* cursor) override;
  void Draw(TVectorCanvas* canvas, SKPoint anchorPoint, const ExtVector& anchor) override;

  virtual void ExpandPairEquations(const PString& pairTemplate, bool reuse);
  virtual void SetEquation(const PString& text, int16_t pair, bool isCount, bool isX, bool reuse);
  virtual void GetBase(const ExtVector& anchor, ExtVector* base) { *base = anchor; }
  virtual void GetPairHead(int16_t pair, const ExtVector& base, ExtVector* head);
  virtual bool DrawsSum() { return false; }
  virtual void GetPairValue(int16_t pair, ExtVector* v);

  int16_t fPairCount = 0;
  int16_t fMaxPairs = 0;
  int16_t fExpectedSize = 0;
  int16_t fCountPosition = 0;
};

class TContactVector : public TPairVector {
 public:
  SK_CLASS(552, TPairVector)
  void Reset() override;
  void BuildEquations() override;
  void Draw(TVectorCanvas* canvas, SKPoint anchorPoint, const ExtVector& anchor) override;
  bool DrawsSum() override { return fSumContacts != 0; }
  virtual bool GetContactPoint(int16_t contact, ExtVector* point);

  int16_t fFirstContactPoint = 0;
};

// Replaces the first occurrence of the placeholder ("^0", "^1", "^2") by the text.
void ReplacePlaceholder(PString& text, const char* placeholder, const PString& by);
PString DecimalText(int32_t value);
