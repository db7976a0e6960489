#pragma once

#include "ParameterList.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Every parameter of a drive family, one row each, with what the drive was last seen to
// hold and, when a comparison is open, what the other side holds. Rows never move or
// vanish: a read or a write changes cells only, so views keep their place and selection.
class ParameterTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Number, Name, Value, Unit, Range, Default, Access, State, Compared, ColumnCount };
    enum Role {
        ParameterNumberRole = Qt::UserRole + 1,
        ChangedRole, // bool: the value is known and differs from the default
        DiffersRole, // bool: both sides are known and differ
        GroupRole,   // int: the hundred the number belongs to
    };

    // What is known of a row's value.
    enum class RowState {
        NotRead,   // never asked
        Waiting,   // asked for, its turn not come
        Reading,   // being read
        Read,      // the drive answered with the value shown
        Failed,    // the read gave no value: the note says why
        Confirmed, // written by this window and read back holding it
        NotTaken,  // written, and the drive reads back something else (shown)
        Unproven,  // written, and the read-back gave no value
        Stale,     // another program wrote it; read again
    };

    // `list` outlives the model (the compiled-in lists do).
    explicit ParameterTableModel(const ParameterList &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A value typed into the value column is not taken here: editRequested() hands it
    // to whoever checks and writes it.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    const ParameterList &list() const { return m_list; }
    // The row of parameter `number`, or -1.
    int rowOf(int number) const { return m_rows.value(number, -1); }
    const DriveParameter &parameterAt(int row) const { return m_list.parameters().at(row); }
    std::optional<qint32> value(int number) const;
    RowState state(int number) const;
    QString note(int number) const;

    // One row's news.
    void setState(int number, RowState state, const QString &note = {});
    void setValue(int number, qint32 value, RowState state, const QString &note = {});
    // Forgets what is known of every row (another drive, a restart of its memory).
    void clearValues(const QString &note);

    // Opens a comparison with `values` by parameter number, from `source` (shown in the
    // compared column's header); parameters it does not name are "not in it".
    void setComparison(const QString &source, const QHash<int, std::optional<qint32>> &values);
    void setCompared(int number, std::optional<qint32> value);
    void clearComparison();
    bool hasComparison() const { return !m_source.isEmpty(); }
    const QString &comparisonSource() const { return m_source; }
    std::optional<qint32> compared(int number) const;

    bool isChanged(int row) const;
    bool differs(int row) const;
    int changedCount() const;
    int differenceCount() const;
    // Rows whose value is not known (not read yet, or not read back).
    int unknownCount() const;

Q_SIGNALS:
    void editRequested(int number, const QString &text);
    // The counts of changed values or of differences may have changed.
    void countsChanged();

private:
    struct Row
    {
        std::optional<qint32> value;
        RowState state = RowState::NotRead;
        QString note;
        std::optional<qint32> compared;
        bool inComparison = false;
    };
    QString valueText(int row) const;
    QString stateText(int row) const;
    QString comparedText(int row) const;
    void rowChanged(int row);

    const ParameterList &m_list;
    QHash<int, int> m_rows;
    QList<Row> m_data;
    QString m_source;
};

QString AccessName(DriveParameter::Access access);
