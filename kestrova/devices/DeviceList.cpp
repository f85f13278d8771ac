/*
 * Carries out the add, edit, save, cancel and delete commands on the shared CihazTable and writes
 * the table to its file after a confirmed change. startNewDevice or startEditDevice opens a row,
 * and saveDevice or cancelDevice ends it. For a save that posts but fails to write,
 * rememberDeviceRow must have been called beforehand so that undoUnsavedDevice can put the row
 * back.
 */
#include "devices/DeviceList.h"

#include "device/DeviceNames.h"
#include "support/Error.h"

namespace kestrova {

std::string cihazlarPath(const ProgramContext& context) {
    return context.path("Cihazlar.Dat");
}

void startNewDevice(ProgramContext& context) {
    MemTable& table = context.DataModul.CihazTable;
    // Both numbers are worked out before append, while the table holds no half-filled new row.
    const std::int32_t cihazNo = nextFreeNumber(table, "CihazNo");
    const std::int32_t makineNo = nextFreeNumber(table, "MakineNo");
    table.append();
    table.setInteger("BaglantiTipi", 1);
    table.setInteger("Port", 5005);
    table.setInteger("CihazNo", cihazNo);
    table.setText("CihazAdi", proposedDeviceName(table.asInteger("CihazNo")));
    table.setInteger("MakineNo", makineNo);
    table.setInteger("Isaret", 1);
    table.setInteger("GCTip", 0);
}

void startEditDevice(ProgramContext& context) {
    context.DataModul.CihazTable.edit();
}

bool saveDevice(ProgramContext& context, Ui& ui, const std::optional<DeviceKeys>& before) {
    MemTable& table = context.DataModul.CihazTable;
    // A row that is not being edited skips the checks and the question and goes straight to post
    // and save.
    if (table.editing()) {
        if (!isValidParola(table.asText("Parola"))) throw Error(kParolaHatasi);
        requireUsableConnection(table);
        const std::string question = duplicateQuestion(table, before);
        if (!question.empty() && !ui.confirmDefaultNo(kUyari, question)) return false;
    }
    table.post();
    saveTableFile(table, cihazlarPath(context), ui);
    return true;
}

void cancelDevice(ProgramContext& context) {
    context.DataModul.CihazTable.cancel();
}

DeviceRowBefore rememberDeviceRow(const MemTable& cihazlar) {
    DeviceRowBefore before;
    before.recId = cihazlar.recId();
    before.isNew = cihazlar.state() == TableState::Insert;
    // A new row has no stored values to keep, and without a current row there is nothing to copy;
    // cells then stays empty.
    if (!before.isNew && cihazlar.currentRow() >= 0)
        for (int c = 0; c < cihazlar.columnCount(); ++c)
            before.cells.push_back(cihazlar.cellAt(cihazlar.currentRow(), c));
    return before;
}

void undoUnsavedDevice(ProgramContext& context, const DeviceRowBefore& before) {
    MemTable& table = context.DataModul.CihazTable;
    if (table.editing()) table.cancel();
    // The recId comparison below tells whether the row was found, so another row is never deleted
    // or overwritten in its place.
    table.gotoBookmark(before.recId);
    if (table.recId() != before.recId) return;  // not posted: nothing to undo
    if (before.isNew) {
        table.deleteRow();
        return;
    }
    table.edit();
    for (int c = 0; c < table.columnCount() && c < static_cast<int>(before.cells.size()); ++c) {
        const Cell& cell = before.cells[static_cast<std::size_t>(c)];
        // Emptiness is restored as such, since writing cell.number would turn an empty number into
        // a stored value.
        if (cell.empty)
            table.setEmpty(c);
        else if (table.column(c).kind == ColumnKind::Text)
            table.setText(c, cell.text);
        else
            table.setInteger(c, cell.number);
    }
    // Posted in memory only; this function does not write the file.
    table.post();
}

bool deleteDevice(ProgramContext& context, Ui& ui) {
    MemTable& table = context.DataModul.CihazTable;
    if (!ui.confirmDefaultNo(kUyari, aboutDevice(currentDeviceName(table), kCihazSilSorusu)))
        return false;
    table.deleteRow();
    saveTableFile(table, cihazlarPath(context), ui);
    return true;
}

void commitTickChange(ProgramContext& context, Ui& ui) {
    MemTable& table = context.DataModul.CihazTable;
    table.post();
    saveTableFile(table, cihazlarPath(context), ui);
}

}  // namespace kestrova
