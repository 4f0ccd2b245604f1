// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/imagehost.h"

#include <algorithm>

namespace snapvane {

// Keeps the list of attached listeners free of duplicates and tells them when the host is
// destroyed; for a document, it keeps the mask at the image's size and in step with the selection.
TImageHost::~TImageHost() {
  // A component may unregister while we walk the list; walk a copy.
  const std::vector<THostListener*> procs = m_procs;
  for (THostListener* p : procs) p->HostDestroyed(this);
}

void TImageHost::RegisterProc(THostListener* proc) {
  if (std::find(m_procs.begin(), m_procs.end(), proc) == m_procs.end()) m_procs.push_back(proc);
}

void TImageHost::UnregisterProc(THostListener* proc) {
  m_procs.erase(std::remove(m_procs.begin(), m_procs.end(), proc), m_procs.end());
}

void TImageDocument::SelectionChanged() {
  // The mask's size is checked only here; HostImageChanged does not call this.
  if (m_mask.Width() != m_image.Width() || m_mask.Height() != m_image.Height())
    m_mask.Create(m_image.Width(), m_image.Height());
  m_mask.Rebuild(m_selection);
}

void TImageDocument::RemoveSelection() {
  m_selection.Clear();
  SelectionChanged();
}

}  // namespace snapvane
