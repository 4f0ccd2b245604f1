// SPDX-License-Identifier: GPL-3.0-or-later
// TEffectsDialog: the effects dialog. A source view and a result view side
// by side over one tab page per effect (only the pages of the mask; bit 0
// shows them all), OK and Cancel, and a progress bar for the final apply.
// Every change of a control recomputes the result view from the source,
// never from an earlier result: on a copy of the source fitted to the
// result view, on a worker thread, newer changes replacing older ones that
// have not started. A source that fits the result view is previewed at full
// size, so its preview is exactly what OK produces. OK applies the active
// page's effect to the full-resolution source.
//
// OpenEffectsDialog runs the dialog for the processing component's image
// and writes a confirmed result back through the selection.
#pragma once

#include <QDialog>
#include <QSet>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>

#include "app/effectspages.h"
#include "app/effectspreview.h"
#include "imaging/bitmap.h"

class QProgressBar;
class QTabWidget;

namespace snapvane {

class TImageProc;
class TImageView;

class TEffectsDialog : public QDialog {
  Q_OBJECT
 public:
  // source is the area the effect works on; after OK it holds the result.
  // background fills corners a rotation uncovers.
  TEffectsDialog(TBitmap& source, int mask, TColor background = kWhite, QWidget* parent = nullptr);
  ~TEffectsDialog() override;

  // The pages shown, in tab order, and the active one.
  QList<TEffectsPage*> VisiblePages() const;
  TEffectsPage* ActivePage() const;
  // The page of a bit, or null when the mask leaves it out.
  TEffectsPage* Page(int bit) const;
  template <class T>
  T* PageAs(int bit) const {
    return qobject_cast<T*>(Page(bit));
  }
  void SetActivePage(int bit);

  // Asks for a preview of the active page with the values shown now.
  void RequestPreview();
  // True until the result view shows the preview of the latest change.
  bool PreviewPending() const { return m_shown < m_engine->LastRequest(); }
  quint64 LastPreviewRequest() const { return m_engine->LastRequest(); }
  quint64 LastPreviewShown() const { return m_shown; }
  // The full-resolution source (after OK: the result).
  const TBitmap& Source() const { return m_source; }
  // What the source and result views show: the reduced copy and its preview.
  const TBitmap& PreviewSource() const;
  const TBitmap& PreviewResult() const;

  // Applies the active page's effect to the source (on a worker thread,
  // progress in the bar and through OnApplyProgress) and closes with OK.
  void accept() override;
  void reject() override;
  std::function<void(int percent)> OnApplyProgress;
  // What the apply threw, if it failed (the dialog then closed as cancelled).
  std::exception_ptr Error() const { return m_error; }

  QTabWidget* PageControl = nullptr;
  TImageView* SourceView = nullptr;
  TImageView* ResultView = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 signals:
  // A preview was asked for / the result view now shows it.
  void PreviewRequested(quint64 number);
  void PreviewShown(quint64 number);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void PageChosen(int index);
  void PreviewDone(quint64 number, std::shared_ptr<const TBitmap> input,
                   std::shared_ptr<const TPreviewOutput> out);
  QSize PreviewBox() const;

  TBitmap& m_source;
  std::shared_ptr<const TBitmap> m_shared;  // what the previews read
  QList<TEffectsPage*> m_pages;
  QSet<TEffectsPage*> m_reset;
  TPreviewEngine* m_engine;
  std::shared_ptr<const TBitmap> m_shownInput;
  quint64 m_shown = 0;
  double m_shownScaleX = 1, m_shownScaleY = 1;
  QTimer m_resizeTimer;
  bool m_applying = false;
  std::exception_ptr m_error;
};

// Called with the dialog once it is shown, in place of the modal run: it
// operates the dialog and ends it with OK or Cancel (a dialog still open
// afterwards counts as cancelled). Tests and scripts use it.
using TEffectsDialogHook = std::function<void(TEffectsDialog& dialog)>;

// The effects dialog for the component's current image: false without an
// image, for an image that is not 24-bit or whose sides are both below 2,
// for a mask that leaves no page, and on Cancel (nothing changes, no undo).
// The source is the selection's bounding box (the whole image without a
// selection). On OK the active page's effect is applied to it, the undo
// image stored when AutoUndo is set, and the result written back through
// the selection (or the image takes the result without one); true. A
// failure of the apply is thrown after the dialog has closed, with the image
// unchanged.
bool OpenEffectsDialog(TImageProc& proc, int mask, QWidget* parent = nullptr,
                       const TEffectsDialogHook& hook = {});

}  // namespace snapvane
