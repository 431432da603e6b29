// TInOutput: the base of the instruments a user places in a world, the meter and the input. A
// gadget with a name label centred above it while its show-name flag is on (taking part in
// hit tests, redraws and reshaping), a content rectangle to draw in, and the attachment to the
// one or two objects it measures or drives, whose names fill the placeholders of its name.
#pragma once

#include "world/gadget.h"

// Name placeholders: the first object's name (or "%" when the name holds no 0xA5 byte) and the
// second object's (or "^" when it holds no 0xB0 byte).
constexpr char kFirstNameMark = '\xA5';
constexpr char kSecondNameMark = '\xB0';

class TInOutput : public TGadget {
 public:
  SK_CLASS(460, TGadget)
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  void SetName(const PString& name) override;
  bool HitTest(SKPoint point) override;
  void SetShowName(int16_t on) override;
  void SetSize(SKPoint size) override;
  void ReshapeToCurrent(int16_t code, SKRegion* region) override;
  SKRect GetInvalRect() override;

  // Called after every size change; the meters lay themselves out again in it.
  virtual void SizeChanged() {}
  virtual SKRect GetContentRect() { return GetRect(); }
  virtual SKPoint GetContentSize();
  // Attaches the instrument to up to two objects (either may be null) and fills the name's
  // placeholders with their names.
  virtual void SetObjects(TLink* first, TLink* second);
  virtual void DrawLabel(const SKRect& update);
  virtual SKRect GetLabelRect();
  // The menu of the resource library that the Measure menu becomes while the instrument is
  // the measured object.
  virtual PString GetOutMenuName() { return PString("OutNoMenu"); }

 protected:
  void InvalidateInOwner(const SKRect& rect);
};

TInOutput* NewInOutput();
// The name with its placeholders replaced; changed tells whether anything was replaced.
PString FillNamePlaceholders(const PString& name, const PString& first, const PString& second, bool* changed);
