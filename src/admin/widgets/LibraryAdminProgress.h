#pragma once

// The inline progress block of a long job: a bar with the counter "done/total" at its right and the
// job's status text below. Starts hidden; its owner registers the two labels with the styler.

#include "admin/LibraryAdminController.h"

#include <QWidget>

class QProgressBar;

namespace sondrel {

class LibraryAdminLabel;

class LibraryAdminProgress : public QWidget {
    Q_OBJECT
public:
    explicit LibraryAdminProgress(QWidget* parent = nullptr);

    // Shows the job's progress (clamped to 0…1), counter and status.
    void render(const LibraryAdminFetchState& state);

    QProgressBar* bar() const { return m_bar; }
    LibraryAdminLabel* count() const { return m_count; }
    LibraryAdminLabel* status() const { return m_status; }

    static constexpr int barSteps = 1000;

private:
    QProgressBar* m_bar;
    LibraryAdminLabel* m_count;
    LibraryAdminLabel* m_status;
};

}  // namespace sondrel
