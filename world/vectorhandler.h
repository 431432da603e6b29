// TGlobalVectorHandler: the world's settings of the vector display (colours and scales of the
// velocity, acceleration and force families, which parts of an arrow are drawn), the drawing of
// every vector arrow with its components, heads and labels, and the world's force fields that
// field vectors depend on. Record 5250 holds the settings.
#pragma once

#include <cstdint>

#include "toolbox/pstring.h"
#include "toolbox/streamtypes.h"
#include "world/handlerlink.h"

using TVectorHandlerBase = THandlerLink;

constexpr int16_t kVectorSettingsRecord = 5250;
constexpr int16_t kVectorKinds = 11;  // 0 velocity .. 10 contact friction
constexpr int16_t kVectorNameList = 1120;

// Class ids of the four force fields a field vector can depend on.

// Where arrows are drawn: the current port's pen, in window pixels (v down).
class TVectorCanvas {
 public:
  virtual ~TVectorCanvas() = default;
  virtual void MoveTo(int16_t h, int16_t v) = 0;
  virtual void LineTo(int16_t h, int16_t v) = 0;
  // A line relative to the pen.
  virtual void Line(int16_t dh, int16_t dv) = 0;
  virtual void PaintOval(int16_t left, int16_t top, int16_t right, int16_t bottom) = 0;
  // The label's left edge at h, its bottom edge at v.
  virtual void DrawLabel(const PString& text, int16_t h, int16_t v) = 0;
};

// Arrows drawn on the current port of the drawing services.
class TPortVectorCanvas : public TVectorCanvas {
 public:
  void MoveTo(int16_t h, int16_t v) override;
  void LineTo(int16_t h, int16_t v) override;
  void Line(int16_t dh, int16_t dv) override;
  void PaintOval(int16_t left, int16_t top, int16_t right, int16_t bottom) override;
  void DrawLabel(const PString& text, int16_t h, int16_t v) override;
};

// What the vector display asks of a force field: its field number, whether it acts now and
// whether it acts on each body alone (not between pairs of bodies). The force fields implement
// it, so the display needs none of their classes.
class VectorFieldSource {
 public:
  virtual int16_t GetFieldID() = 0;
  virtual int16_t IsInEffect() = 0;
  virtual int16_t ActsOnSingleBodies() = 0;

 protected:
  ~VectorFieldSource() = default;
};

// The thirteen names of string list 1120: kinds 0 to 10, then the x and y label suffixes.
extern PString gVectorNames[13];
extern int16_t gVectorXorMode;
// Draws a label with its left edge at h and its bottom edge at v in the current port. While
// gVectorXorMode is set the label is combined so that drawing it again restores the window.
void DrawVectorLabel(const PString& text, int16_t h, int16_t v);
// Loads the names; raises the resource failure when an entry is missing.
void RegisterVectorHandler();
void ExitVectorModule();

class TGlobalVectorHandler : public TVectorHandlerBase {
 public:
  SK_CLASS(545, TVectorHandlerBase)
  void Initialize() override;

  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  int16_t GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) override;
  void SelectRadioProperty(FourCharCode code) override;
  int16_t GetRealProperty(FourCharCode code, Extended* value, Extended* lower, Extended* upper,
                          UnitCode* unit, int16_t* enabled) override;
  void SetRealProperty(FourCharCode code, Extended value) override;
  // 10424 opens the vector settings dialog, 10425 the compact one, over this handler.
  TCommand* DoMenuCommand(int16_t command, int16_t* out) override;
  void SetupMenus() override;
  int16_t GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) override;
  void SetPopupProperty(FourCharCode code, int16_t item) override;
  int16_t GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled) override;
  void SetColorProperty(FourCharCode code, const SKColor& color) override;

  void LinkAdded(TLink* object) override;
  void LinkRemoved(TLink* object) override;
  void LinkChanged(TLink* sender, int16_t code) override;
  int16_t CanRead(int16_t tag) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  // A handler its drawing world wrote already (in the world's own sections) is not written again.
  void WriteObject(TTagWriter* writer, int16_t byReference) override;

  void GetFamilyStyle(int16_t kind, SKColor* color, Extended* scale) const;
  void GetKindFlags(int16_t kind, int16_t* sum, int16_t* tail) const;
  void GetComponents(int16_t* x, int16_t* y, int16_t* magnitude, int16_t* names) const;
  void SetComponents(int16_t x, int16_t y, int16_t magnitude, int16_t names);
  void SetScales(Extended velocity, Extended acceleration, Extended force);
  void ArrowToValue(int16_t family, const ExtVector& arrow, ExtVector* value) const;
  TLink* FindAirField();
  TLink* FindCustomField();
  TLink* FindElectricField();
  TLink* FindGravityField();
  bool HasAirField() { return fAirField || FindAirField(); }
  bool HasCustomField() { return fCustomField || FindCustomField(); }
  bool HasElectricField() { return fElectricField || FindElectricField(); }
  bool HasGravityField() { return fGravityField || FindGravityField(); }
  // The field a kind depends on (3 to 8), or null.
  TLink* FieldOfKind(int16_t kind) const;
  int16_t GetFieldNumber(int16_t kind) const;
  bool IsFieldOn(int16_t kind) const;

  void DrawVector(TVectorCanvas* canvas, SKPoint a, SKPoint b, const PString& name, bool marksZero) const;
  void DrawArrow(TVectorCanvas* canvas, SKPoint a, SKPoint b, const PString& name, bool useSettings,
                 int16_t showX, int16_t showY, int16_t showMagnitude, int16_t showNames,
                 bool marksZero) const;
  void DrawArrowHead(TVectorCanvas* canvas, SKPoint a, SKPoint b, int16_t part) const;
  void DrawZeroMark(TVectorCanvas* canvas, SKPoint p) const;
  static bool IsTooShort(SKPoint a, SKPoint b);
  // Parts 2 the vector, 3 its x component, 4 its y component.
  bool HitArrow(SKPoint mouse, SKPoint a, SKPoint b, int16_t* part) const;
  void SettingsChanged(int16_t code);

  int16_t fLinkedToWorld = 0;
  int16_t fFieldsMissing = 0;
  int16_t fShowXComponent = 0;
  int16_t fShowYComponent = 0;
  int16_t fShowMagnitude = 1;
  int16_t fShowNames = 1;
  SKColor fVelocityColor{0, 0, 0};
  SKColor fAccelerationColor{0, 0, 0};
  SKColor fForceColor{0, 0, 0};
  Extended fVelocityScale = 0.2L;
  Extended fAccelerationScale = 0.13L;
  Extended fForceScale = 0.13L;
  int16_t fSumContactForces = 1;
  int16_t fDrawFromObject = 1;
  int16_t fVectorPenWidth = 1;
  TLink* fAirField = nullptr;
  TLink* fElectricField = nullptr;
  TLink* fGravityField = nullptr;
  TLink* fCustomField = nullptr;

 private:
  TLink* FindField(TLink** reference, int16_t classId);
  template <class F>
  void EachBodyAndPoint(F&& f);
};

TGlobalVectorHandler* NewGlobalVectorHandler();

constexpr int16_t kVectorSettingsDialog = 10424;
constexpr int16_t kVectorCompactDialog = 10425;
// The dialog layer's maker of the object dialog command of the number over the handler; the
// world window installs it. Without it the two commands are not enabled.
extern TCommand* (*gVectorDialogCommandMaker)(int16_t command, TLink* handler);
