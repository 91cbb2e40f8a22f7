/*
 * Shows the progress and result of a port search and records the wish to cancel it. A search calls
 * BEGINSEARCH once, SHOWSEARCH for each port it reports and SHOWRESULT at the end. Nothing here
 * stops the search: Cancel and closing the window only set cancelRequested, which the searching
 * code has to poll.
 */
#include "app/connectform.h"

#include <QCloseEvent>
#include <QFont>

Tconnectform::Tconnectform(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Connecting"));
  setGeometry(585, 186, 325, 163);
  SearchLabel = new QLabel(this);
  SearchLabel->setGeometry(16, 16, 293, 131);
  SearchLabel->setAlignment(Qt::AlignCenter);
  SearchLabel->setWordWrap(true);
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(15);
  SearchLabel->setFont(f);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  CancelButton->setGeometry(117, 122, 91, 32);
  CancelButton->hide();
  connect(CancelButton, &QPushButton::clicked, this, [this] { cancelRequested = true; });
}

void Tconnectform::BEGINSEARCH() {
  cancelRequested = false;
  // The label now ends at 8 + 106 = 114, clear of the Cancel button that starts at 122; SHOWRESULT
  // gives it the full height back.
  SearchLabel->setGeometry(16, 8, 293, 106);
  CancelButton->show();
}

void Tconnectform::closeEvent(QCloseEvent* event) {
  // Closing the window during a search cancels it; the window is only hidden.
  cancelRequested = true;
  QWidget::closeEvent(event);
}

// REMAINING counts the ports after the one named, so 0 means that this is the last.
void Tconnectform::SHOWSEARCH(const QString& NAME, int32_t REMAINING) {
  QString after;
  if (REMAINING <= 0)
    after = QStringLiteral("last port to try");
  else if (REMAINING == 1)
    after = QStringLiteral("1 more port to try after it");
  else
    after = QString::number(REMAINING) + QStringLiteral(" more ports to try after it");
  SearchLabel->setText(QStringLiteral("Looking for the instrument on ") + NAME + QStringLiteral("\n") +
                       after);
  if (isVisible()) repaint();  // the search blocks the event loop: paint now
}

void Tconnectform::SHOWRESULT(const QString& DEVICE) {
  CancelButton->hide();
  SearchLabel->setGeometry(16, 16, 293, 131);
  SearchLabel->setText(DEVICE.isEmpty() ? QStringLiteral("No instrument found")
                                        : QStringLiteral("Instrument found on ") + DEVICE);
  if (isVisible()) repaint();
}
