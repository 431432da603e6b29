// A reference frame: how the world is shown. Scale (pixels per world unit), angle and the
// screen origin are value objects, each possibly a formula the engine evaluates every frame;
// a followed object keeps its place on the screen while the world moves around it.
#pragma once

#include "toolbox/ext_geometry.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/link.h"

class THistory;

class TReferenceFrame : public NonAbstractObject {
 public:
  SK_CLASS(449, NonAbstractObject)
  ~TReferenceFrame() override;

  void Initialize() override;
  virtual void CopyFrom(const TReferenceFrame& source);
  virtual void Follow(TLink* object);
  virtual void NextName();
  virtual void GetTransform(TransformRecord* out);
  virtual void SetOriginFromPoint(SKPoint point);
  virtual void ScrollBy(SKPoint offset);
  virtual void SetAngle(Extended angle);
  virtual void ZoomAbout(const ExtVector& centre, Extended factor);
  virtual void SetOriginAndScale(const ExtVector& origin, Extended scale);
  // Reads the record body; the followed object's id is noted as a pending link of recordType
  // with the index. changed is set when a value is or was a formula.
  virtual void ReadFields(TTagReader* reader, TStreamObject* world, int16_t recordType, int16_t index,
                          int16_t* changed);
  virtual void WriteFields(TTagWriter* writer);
  virtual void Invalidate();
  virtual SKPoint WorldToScreen(const ExtVector& v);
  virtual ExtVector ScreenToWorld(SKPoint p);
  virtual void Rebuild();
  virtual void GetUnrotatedTransform(TransformRecord* out);
  virtual int16_t CountFormulas();
  // Takes one history value per formula, in the order WriteFormulaValues writes them.
  virtual void TakeHistoryValues(Extended (*next)(void* cursor), void* cursor);
  virtual void WriteFormulaValues(TTagWriter* writer);
  virtual void SetScale(Extended scale);

  // The four values in the order the engine records them.
  TEquation* const* FormulaOrder(TEquation** out) const;

  TLink* fRefThing = nullptr;
  TEquation* fScale = nullptr;
  TEquation* fAngle = nullptr;
  TEquation* fOriginX = nullptr;
  TEquation* fOriginY = nullptr;
  TransformRecord fFullTransform = kIdentityTransform;
  int16_t fFullValid = 0;
  TransformRecord fPlainTransform = kIdentityTransform;
  TransformRecord fInverseTransform = kIdentityTransform;
  int16_t fInverseValid = 0;
  PString fFrameName;
  int16_t fShowAxes = 0;
  int16_t fShowEye = 0;
  // The followed object's id as last read (-1 for none), until the link is resolved.
  int16_t fPendingFollow = -1;
};

// Raises -108 when the frame cannot be made.
TReferenceFrame* NewReferenceFrame();
