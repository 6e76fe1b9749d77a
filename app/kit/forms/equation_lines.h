#pragma once

#include "domain/statement_words.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

class AmountLine;

class EquationLines : public QWidget {
  Q_OBJECT
 public:
  using Note = std::function<std::optional<QString>(const QString&)>;
  EquationLines(const QList<SettlementLine>& lines, const QString& keyPrefix, Note note = {},
                QWidget* parent = nullptr);
  // Follows other lines in place: a line is kept by its key.
  void set(const QList<SettlementLine>& lines, const Note& note = {});
  // The keys of the lines and "divider" entries, top to bottom.
  QStringList outline() const { return outline_; }
  AmountLine* line(const QString& key) const;

 private:
  QString prefix_;
  QVBoxLayout* column_;
  QHash<QString, QWidget*> items_;  // "line " or "divider " + the line's key
  QStringList outline_;
};
