/*
 * A line edit whose only record of the date is its own text: date() parses it anew on each call
 * and setDate() writes it. Typed, picked and cleared dates therefore take one path, and each
 * change of the text refreshes the "invalid" property that a style sheet can select on. The
 * calendar is a popup built for each click, which hands its choice to setDate() and closes.
 */
#include "widgets/DateBox.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDate>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {
namespace {

constexpr const char* kFormat = "dd.MM.yyyy";

// The calendar's own size hint does not allow for the style sheet's font of its day cells (at a
// scale of 2 its last week was cut off): the shown popup grows until every cell has its room.
void growToFit(QWidget* popup, QCalendarWidget* calendar) {
    auto* table = calendar->findChild<QTableView*>();
    if (!table || !table->model()) return;
    QAbstractItemView* days = table;  // its size hints are public here
    const QAbstractItemModel& cells = *days->model();
    // The largest need of any row counts for all of them, as it is multiplied by the row count
    // below: 7 rows of 30 need 210, so a viewport 180 high makes the popup 30 taller.
    int rowNeed = table->verticalHeader()->minimumSectionSize();
    for (int row = 0; row < cells.rowCount(); ++row)
        rowNeed = std::max(rowNeed, days->sizeHintForRow(row));
    int columnNeed = table->horizontalHeader()->minimumSectionSize();
    for (int column = 0; column < cells.columnCount(); ++column)
        columnNeed = std::max(columnNeed, days->sizeHintForColumn(column));
    const int taller = cells.rowCount() * rowNeed - days->viewport()->height();
    const int wider = cells.columnCount() * columnNeed - days->viewport()->width();
    if (taller > 0 || wider > 0)
        popup->resize(popup->width() + std::max(0, wider), popup->height() + std::max(0, taller));
}

}  // namespace

DateBox::DateBox(QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("GG.AA.YYYY"));
    setClearButtonEnabled(true);
    QAction* pick = addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                              QLineEdit::TrailingPosition);
    pick->setToolTip(QStringLiteral("Takvimden seç"));
    pick->setObjectName(QStringLiteral("TakvimAction"));
    connect(pick, &QAction::triggered, this, &DateBox::showCalendar);
    // textChanged also fires for setText(), so a date set by the program or the calendar is
    // checked like a typed one.
    connect(this, &QLineEdit::textChanged, this, &DateBox::markValidity);
}

std::optional<CalendarDate> DateBox::date() const {
    const QDate parsed = QDate::fromString(text().trimmed(), QString::fromLatin1(kFormat));
    if (!parsed.isValid()) return std::nullopt;
    return CalendarDate{parsed.year(), parsed.month(), parsed.day()};
}

void DateBox::setDate(std::optional<CalendarDate> date) {
    // A date that does not exist gives an invalid QDate, whose text is empty, so it clears the
    // box.
    setText(date ? QDate(date->year, date->month, date->day).toString(QString::fromLatin1(kFormat))
                 : QString());
}

bool DateBox::isValidInput() const {
    return text().trimmed().isEmpty() || date().has_value();
}

void DateBox::markValidity() {
    setProperty("invalid", !isValidInput());
    // Qt does not apply a style sheet's property selectors again when a dynamic property changes;
    // without this pair the box would keep its old look.
    style()->unpolish(this);
    style()->polish(this);
}

void DateBox::showCalendar() {
    auto* popup = new QWidget(this, Qt::Popup);
    // Each click builds a new popup; without this the closed ones would pile up as children of the
    // box until it is destroyed.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* calendar = new QCalendarWidget(popup);
    calendar->setGridVisible(true);
    // Turkish month and day names on any system, like the rest of the program.
    calendar->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    calendar->setFirstDayOfWeek(Qt::Monday);
    if (const auto current = date())
        calendar->setSelectedDate(QDate(current->year, current->month, current->day));
    layout->addWidget(calendar);
    connect(calendar, &QCalendarWidget::clicked, this, [this, popup](const QDate& chosen) {
        setDate(CalendarDate{chosen.year(), chosen.month(), chosen.day()});
        popup->close();
    });
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
    // Only after show(): the viewport's size, which the fit is measured against, is settled by the
    // layout then.
    growToFit(popup, calendar);
}

}  // namespace kestrova
