#pragma once
// The search box and the count above a long grid: typing narrows the grid to the rows that hold
// the text, and the count says how many rows there are, how many are shown and how many are
// ticked ("1.000 cihaz, 12 seçili").

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "widgets/GridSortFilter.h"

namespace kestrova {

class GridSearch : public QWidget {
    Q_OBJECT
  public:
    // `name` prefixes the children's object names (`name`AraEdit, `name`SayiLabel); `noun` counts
    // the rows ("cihaz"); `tickField` is the tick column counted as "seçili".
    GridSearch(const QString& name, GridSortFilter* rows, const QString& noun,
               const std::string& tickField, const QString& placeholder, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QLabel* countLabel() const { return count_; }
    // The count as it is shown now, counted at once.
    QString countText();

  private:
    void recountLater();

    GridSortFilter* rows_;
    QString noun_;
    int tickField_;
    QLineEdit* edit_;
    QLabel* count_;
    bool recountPending_ = false;
};

}  // namespace kestrova
