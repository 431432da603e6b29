// The vector settings dialog (10424): the vector display's components, labels, colours, scales,
// pen width and contact-force choices, bound to the world's vector handler by their property
// codes, with a preview arrow drawn in the dialog's preview area (marked by its group item 40,
// which is hidden once the dialog paints) with the current settings, after every change.
#pragma once

#include "dialogs/dialog_window.h"

class TGlobalVectorHandler;

constexpr int16_t kVectorPreviewItem = 40;
// The preview's arrow runs this far inside the preview area.
constexpr int16_t kVectorPreviewInset = 16;

class TVectorSettingsDialog : public TSelectionDialogWindow {
 public:
  SK_CLASS(556, TSelectionDialogWindow)
  void Open(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner) override;
  // -108 without targets or without a vector handler among them or linked to them.
  void SetDialogTarget(TObjectList* targets, TEventHandler* owner, NonAbstractObject* context, int16_t flag) override;
  void RefreshItems() override;
  void PaintExtras(const SKRect& update) override;
  // Draws the arrow of the current settings across the preview area, when it meets the update.
  virtual void DrawPreview(const SKRect& update);

  TGlobalVectorHandler* fVectorHandler = nullptr;
  SKRect fPreviewRect{0, 0, 0, 0};
};

// Installs the maker of the dialog's window (10424) and of the handler's dialog commands.
void InstallVectorSettingsDialog();
