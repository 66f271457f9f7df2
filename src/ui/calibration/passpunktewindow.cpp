/*
 * Edits the map's control points: the window keeps a proposed calibration in _shown and shows its
 * points, residuals and mean error in the table. Every edit (grid kind, zone, EPSG code, fit, or
 * adding, deleting, switching or loading points) builds a new calibration from _shown and hands it
 * to change(), which writes it into the shared state through controlpoints::apply only when it is
 * usable. _seen holds the state's calibration record as last read or written, and change() refuses
 * to edit once the state has moved on. State signals refresh the matching parts, and the _applying
 * flag keeps the window's own apply from triggering a reload.
 */
#include "ui/calibration/passpunktewindow.h"

#include "core/calibration/controlpoints.h"
#include "core/files/pointsfile.h"
#include "core/state/programstate.h"
#include "ui/calibration/coordinateinput.h"
#include "ui/platform/usermessage.h"

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace karte {

namespace {

// Column indices of the point table; ColumnCount sizes the table and bounds the styling loop, and
// the order must match the header labels set in showCalibration.
enum Column { Number, Enabled, ImageX, ImageY, East, North, DEast, DNorth, GroundMetres, Pixels, ColumnCount };

// The grid kinds in the order of the "Kartengitter" list.
constexpr GridKind gridKinds[] = {GridKind::Geographic, GridKind::Utm, GridKind::GaussKrueger, GridKind::Krovak,
                                  GridKind::Epsg};
// The fit kinds in the order of the "Ausgleich" list, which buildControls fills from this array,
// so a combo index maps straight to an entry here.
constexpr FitKind fitKinds[] = {FitKind::Helmert, FitKind::Affine, FitKind::Polynomial2};

// Position of kind in gridKinds; a kind not in the array gives 5, the array's length.
int indexOf(GridKind kind)
{
    return int(std::find(std::begin(gridKinds), std::end(gridKinds), kind) - std::begin(gridKinds));
}

// Position of kind in fitKinds; a kind not in the array gives 3, the array's length.
int indexOf(FitKind kind)
{
    return int(std::find(std::begin(fitKinds), std::end(fitKinds), kind) - std::begin(fitKinds));
}

// Whether two records hold the same calibration (the record has no ==).
bool sameRecord(const CalibrationRecord& a, const CalibrationRecord& b)
{
    // Compares every field exactly, including the doubles, so a recomputed value that differs in
    // its last bit already counts as a changed calibration.
    return a.full == b.full && a.L0 == b.L0 && a.Lx == b.Lx && a.Ly == b.Ly && a.B0 == b.B0 && a.Bx == b.Bx
           && a.By == b.By && a.cx1 == b.cx1 && a.cy1 == b.cy1 && a.cx2 == b.cx2 && a.cy2 == b.cy2
           && a.Lgrd1 == b.Lgrd1 && a.Bgrd1 == b.Bgrd1 && a.Lgrd2 == b.Lgrd2 && a.Bgrd2 == b.Bgrd2;
}

// The default fit is chosen from this count, so switched-off points do not count towards it.
qsizetype enabledCount(const QList<ReferencePoint>& points)
{
    return std::count_if(points.begin(), points.end(), [](const ReferencePoint& p) { return p.enabled; });
}

// An em dash stands in for NaN or infinity.
QString fixed(double value, int decimals)
{
    // With 3 decimals the threshold is 0.0005, so -0.0004 becomes 0 and prints "0.000" instead of
    // "-0.000".
    if (!std::isfinite(value))
        return QStringLiteral("—");
    // No "-0.000" for a residual that rounds to nothing.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0;
    return QString::number(value, 'f', decimals);
}

// Sets the object name and the accessible name and returns the same widget, so a control can be
// created, named and stored in one expression.
template <typename T>
T* named(T* widget, const char* objectName, const QString& accessibleName)
{
    widget->setObjectName(QString::fromLatin1(objectName));
    widget->setAccessibleName(accessibleName);
    return widget;
}

// Cells that can be selected but not edited or checked, right-aligned because they hold numbers.
QTableWidgetItem* readOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

// Qt::Window makes this a top-level window even when it has a parent.
PasspunkteWindow::PasspunkteWindow(ProgramState& state, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , _state(state)
{
    setObjectName(QStringLiteral("passpunkte"));
    setWindowTitle(QStringLiteral("Passpunkte"));
    setAccessibleName(windowTitle());
    // Must come first: the fills and reload below write into the controls it creates.
    buildControls();

    // A new map brings its own calibration, or none.
    connect(&_state.changes, &ChangeSignals::mapLoaded, this, &PasspunkteWindow::reload);
    // change() also causes this signal while it applies; _applying is true then, so the window
    // keeps its own _shown and its fit choice instead of rebuilding them from the state.
    connect(&_state.changes, &ChangeSignals::calibrationComputed, this, [this] {
        if (!_applying)
            reload();
    });
    connect(&_state.changes, &ChangeSignals::markedPointChanged, this, &PasspunkteWindow::showMarkedPoint);
    connect(&_state.changes, &ChangeSignals::summitListLoaded, this, &PasspunkteWindow::fillSummits);
    connect(&_state.changes, &ChangeSignals::trackLoaded, this, &PasspunkteWindow::fillWaypoints);

    // The signals report only later changes, so the lists, the marked point and the calibration
    // are filled once here.
    fillSummits();
    fillWaypoints();
    showMarkedPoint();
    reload();
    resize(820, 560);
}

void PasspunkteWindow::buildControls()
{
    // Created in the order Tab walks them: grid, fit, table, the new
    // point's source, the buttons.
    auto* gridLabel = new QLabel(QStringLiteral("&Kartengitter:"), this);
    // The item order must match gridKinds, because gridKindPicked and epsgEntered index that array
    // with the combo index.
    _gridKind = named(new QComboBox(this), "kartengitter", QStringLiteral("Kartengitter"));
    _gridKind->addItems({QStringLiteral("Geographisch"), QStringLiteral("UTM"), QStringLiteral("Gauß-Krüger"),
                         QStringLiteral("S-JTSK Křovák"), QStringLiteral("EPSG-Code")});
    gridLabel->setBuddy(_gridKind);
    _zone = named(new QSpinBox(this), "zone", QStringLiteral("Zone"));
    _zone->setPrefix(QStringLiteral("Zone "));
    _zone->setKeyboardTracking(false); // one refit for "33", not one for "3" first
    _hemisphere = named(new QComboBox(this), "halbkugel", QStringLiteral("Halbkugel"));
    _hemisphere->addItems({QStringLiteral("Nord"), QStringLiteral("Süd")});
    // The field shows the code of any projected grid (see showGridControls) but is visible only
    // for the EPSG kind.
    _epsg = named(new QLineEdit(this), "epsg", QStringLiteral("EPSG-Code"));
    _epsg->setPlaceholderText(QStringLiteral("EPSG-Code, z. B. 25833"));
    auto* fitLabel = new QLabel(QStringLiteral("&Ausgleich:"), this);
    _fit = named(new QComboBox(this), "ausgleich", QStringLiteral("Ausgleich"));
    // Filled from fitKinds so that indexOf and fitPicked map indices both ways.
    for (FitKind kind : fitKinds)
        _fit->addItem(fitDisplayName(kind));
    fitLabel->setBuddy(_fit);

    // The rows are added by showCalibration, one for each point.
    _table = named(new QTableWidget(0, ColumnCount, this), "punkte", QStringLiteral("Passpunkte"));
    _table->verticalHeader()->hide();
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::SingleSelection);
    // No cell text is editable; the only user change is the check box in the Enabled column, which
    // reaches pointSwitched through cellChanged.
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setStretchLastSection(true);

    _meanError = named(new QLabel(this), "mittlererFehler", QStringLiteral("Mittlerer Fehler"));
    _meanError->setWordWrap(true); // long texts wrap rather than widen the window
    _message = named(new QLabel(this), "meldung", QStringLiteral("Meldung"));
    _message->setWordWrap(true);
    // Selectable so that a long error text can be copied.
    _message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* addBox = new QGroupBox(QStringLiteral("Neuer Passpunkt"), this);
    _marked = named(new QLabel(addBox), "markierterPunkt", QStringLiteral("Markierter Punkt"));
    _marked->setWordWrap(true);
    auto* sourceLabel = new QLabel(QStringLiteral("&Koordinaten aus:"), addBox);
    _source = named(new QComboBox(addBox), "quelle", QStringLiteral("Koordinaten aus"));
    // The item order must match both the Source values cast in sourceCoordinates and the page
    // order added below.
    _source->addItems({QStringLiteral("Gipfel der Gipfelliste"), QStringLiteral("Wegpunkt (Track/GPX)"),
                       QStringLiteral("Grad eingeben"), QStringLiteral("Rechts-/Hochwert eingeben")});
    sourceLabel->setBuddy(_source);
    _sourcePages = new QStackedWidget(addBox);

    _summits = named(new QComboBox(_sourcePages), "gipfel", QStringLiteral("Gipfel"));
    _waypoints = named(new QComboBox(_sourcePages), "wegpunkt", QStringLiteral("Wegpunkt"));
    auto* degreesPage = new QWidget(_sourcePages);
    auto* lonLabel = new QLabel(QStringLiteral("&Länge:"), degreesPage);
    _longitude = named(new QLineEdit(degreesPage), "laenge", QStringLiteral("Länge (Grad)"));
    _longitude->setPlaceholderText(QStringLiteral("14,1234 oder 14°7'24,2\""));
    lonLabel->setBuddy(_longitude);
    auto* latLabel = new QLabel(QStringLiteral("&Breite:"), degreesPage);
    _latitude = named(new QLineEdit(degreesPage), "breite", QStringLiteral("Breite (Grad)"));
    _latitude->setPlaceholderText(QStringLiteral("50,9034 oder 50 54 12,5"));
    latLabel->setBuddy(_latitude);
    auto* degreesLayout = new QHBoxLayout(degreesPage);
    degreesLayout->setContentsMargins(0, 0, 0, 0);
    degreesLayout->addWidget(lonLabel);
    degreesLayout->addWidget(_longitude);
    degreesLayout->addWidget(latLabel);
    degreesLayout->addWidget(_latitude);
    auto* metresPage = new QWidget(_sourcePages);
    _eastLabel = new QLabel(QStringLiteral("&Rechtswert (m):"), metresPage);
    _east = named(new QLineEdit(metresPage), "rechtswert", QStringLiteral("Rechtswert (m)"));
    _eastLabel->setBuddy(_east);
    _northLabel = new QLabel(QStringLiteral("&Hochwert (m):"), metresPage);
    _north = named(new QLineEdit(metresPage), "hochwert", QStringLiteral("Hochwert (m)"));
    _northLabel->setBuddy(_north);
    auto* metresLayout = new QHBoxLayout(metresPage);
    metresLayout->setContentsMargins(0, 0, 0, 0);
    metresLayout->addWidget(_eastLabel);
    metresLayout->addWidget(_east);
    metresLayout->addWidget(_northLabel);
    metresLayout->addWidget(_north);
    // Page order equals the _source item order, since updateSourceControls uses one index for
    // both.
    _sourcePages->addWidget(_summits);
    _sourcePages->addWidget(_waypoints);
    _sourcePages->addWidget(degreesPage);
    _sourcePages->addWidget(metresPage);
    _add = named(new QPushButton(QStringLiteral("&Markierten Punkt hinzufügen"), addBox), "hinzufuegen",
                 QStringLiteral("Markierten Punkt hinzufügen"));

    _delete = named(new QPushButton(QStringLiteral("Punkt &löschen"), this), "loeschen", QStringLiteral("Punkt löschen"));
    _load = named(new QPushButton(QStringLiteral("La&den…"), this), "laden", QStringLiteral("Passpunkte laden"));
    _save = named(new QPushButton(QStringLiteral("&Speichern…"), this), "speichern",
                  QStringLiteral("Passpunkte speichern"));
    _close = named(new QPushButton(QStringLiteral("Schließen"), this), "schliessen", QStringLiteral("Schließen"));

    auto* top = new QHBoxLayout;
    top->addWidget(gridLabel);
    top->addWidget(_gridKind);
    top->addWidget(_zone);
    top->addWidget(_hemisphere);
    top->addWidget(_epsg);
    top->addStretch(1);
    top->addWidget(fitLabel);
    top->addWidget(_fit);

    auto* addLayout = new QGridLayout(addBox);
    addLayout->addWidget(_marked, 0, 0, 1, 3);
    addLayout->addWidget(sourceLabel, 1, 0);
    addLayout->addWidget(_source, 1, 1);
    addLayout->addWidget(_sourcePages, 1, 2);
    addLayout->addWidget(_add, 2, 0, 1, 3, Qt::AlignLeft);
    addLayout->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(_delete);
    buttons->addStretch(1);
    buttons->addWidget(_load);
    buttons->addWidget(_save);
    buttons->addWidget(_close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(_table, 1);
    layout->addWidget(_meanError);
    layout->addWidget(_message);
    layout->addWidget(addBox);
    layout->addLayout(buttons);

    // activated fires only on a user's pick, not when showGridControls sets the index.
    connect(_gridKind, &QComboBox::activated, this, &PasspunkteWindow::gridKindPicked);
    // With keyboard tracking off this fires when editing ends or on arrow steps; showGridControls
    // blocks it while it sets the value.
    connect(_zone, &QSpinBox::valueChanged, this, &PasspunkteWindow::gridDetailChanged);
    connect(_hemisphere, &QComboBox::activated, this, &PasspunkteWindow::gridDetailChanged);
    // Fires on Enter and on focus loss; epsgEntered ignores it unless the EPSG kind is picked.
    connect(_epsg, &QLineEdit::editingFinished, this, &PasspunkteWindow::epsgEntered);
    connect(_fit, &QComboBox::activated, this, &PasspunkteWindow::fitPicked);
    // Fires for any cell; showCalibration blocks the table's signals while it rewrites cells, so
    // only a user's click on a check box gets through.
    connect(_table, &QTableWidget::cellChanged, this, &PasspunkteWindow::pointSwitched);
    connect(_table, &QTableWidget::itemSelectionChanged, this,
            [this] { _delete->setEnabled(!_table->selectedItems().isEmpty()); });
    connect(_source, &QComboBox::currentIndexChanged, this, &PasspunkteWindow::updateSourceControls);
    connect(_add, &QPushButton::clicked, this, &PasspunkteWindow::addMarkedPoint);
    // Enter in the second field of a pair adds the point, as the button does.
    connect(_latitude, &QLineEdit::returnPressed, this, &PasspunkteWindow::addMarkedPoint);
    connect(_north, &QLineEdit::returnPressed, this, &PasspunkteWindow::addMarkedPoint);
    connect(_delete, &QPushButton::clicked, this, &PasspunkteWindow::deleteSelected);
    connect(_load, &QPushButton::clicked, this, &PasspunkteWindow::load);
    connect(_save, &QPushButton::clicked, this, &PasspunkteWindow::save);
    connect(_close, &QPushButton::clicked, this, &QWidget::close);
    // No row is selected yet.
    _delete->setEnabled(false);
    // Shows the page that matches the initially selected source.
    updateSourceControls();
}

void PasspunkteWindow::showEvent(QShowEvent* event)
{
    // While hidden the window still gets the signals, but this also catches a calibration changed
    // without one.
    QWidget::showEvent(event);
    // Hidden, it may have missed a map load.
    if (!sameRecord(_seen, _state.calibration))
        reload();
}

void PasspunkteWindow::reload()
{
    // The snapshot for the stale check in change(); _shown is rebuilt from the state's
    // calibration.
    _seen = _state.calibration;
    _shown = controlpoints::current(_state.calibration);
    // A fit other than the default was picked by someone: keep it.
    _fitChosen = _shown.fitKind() != FullCalibration::defaultFit(enabledCount(_shown.points()));
    // A message about the previous calibration no longer applies.
    _message->clear();
    showGridControls();
    showCalibration();
}

bool PasspunkteWindow::change(const FullCalibration& proposed)
{
    // The state changed since the window last read or wrote it, so an edit based on _shown would
    // overwrite that change; the window reloads and asks for the edit again.
    if (!sameRecord(_seen, _state.calibration)) {
        reload();
        say(QStringLiteral("Die Kalibrierung wurde inzwischen geändert (eine andere Karte?); die Passpunkte sind neu "
                           "geladen. Bitte die Änderung wiederholen."));
        return false;
    }
    FullCalibration next = proposed;
    // Unless someone picked a fit, the fit follows the number of enabled points, so adding,
    // deleting or switching a point can change the fit kind.
    const FitKind defaultKind = FullCalibration::defaultFit(enabledCount(next.points()));
    if (!_fitChosen && next.fitKind() != defaultKind)
        next = next.withFit(defaultKind);
    // _shown takes the proposal even when it is unusable, so the table shows it with its error
    // while the state keeps the old calibration.
    _shown = next;
    // The reason starts as the proposal's own error; for a usable proposal it becomes apply's
    // result, and an empty reason means the state now holds the proposal.
    QString reason = next.error();
    if (next.isUsable()) {
        // Guards the calibrationComputed handler against reloading during this apply.
        _applying = true;
        reason = controlpoints::apply(_state, next);
        _applying = false;
        // Taken after apply, so the next change() finds the state unchanged.
        _seen = _state.calibration;
    }
    if (reason.isEmpty())
        _message->clear();
    else
        say(QStringLiteral("Die Ausgleichung ist nicht verwendbar: %1 Die bisherige Kalibrierung bleibt.").arg(reason));
    showGridControls();
    showCalibration();
    return reason.isEmpty();
}

void PasspunkteWindow::say(const QString& text)
{
    _message->setText(text);
}

void PasspunkteWindow::showGridControls()
{
    // The blockers stop valueChanged of the zone box from calling gridDetailChanged while the
    // controls are set from the grid in force.
    const GridChoice& choice = _shown.grid().choice();
    const QSignalBlocker a(_gridKind), b(_zone), c(_hemisphere), d(_fit);
    _gridKind->setCurrentIndex(indexOf(choice.kind));
    // The range is set before the value, so the zone is not clamped to the other kind's range (UTM
    // 1 to 60, Gauß-Krüger 2 to 5).
    if (choice.kind == GridKind::Utm)
        _zone->setRange(1, 60);
    else if (choice.kind == GridKind::GaussKrueger)
        _zone->setRange(2, 5);
    if (choice.kind == GridKind::Utm || choice.kind == GridKind::GaussKrueger)
        _zone->setValue(choice.zone);
    _hemisphere->setCurrentIndex(choice.south ? 1 : 0);
    // A geographic grid leaves whatever text the field had.
    if (choice.kind != GridKind::Geographic)
        _epsg->setText(QString::number(choice.epsgCode()));
    _zone->setVisible(choice.kind == GridKind::Utm || choice.kind == GridKind::GaussKrueger);
    _hemisphere->setVisible(choice.kind == GridKind::Utm);
    _epsg->setVisible(choice.kind == GridKind::Epsg);
    _fit->setCurrentIndex(indexOf(_shown.fitKind()));
    // Grid coordinates can be typed only in a grid.
    const bool projected = !_shown.grid().isGeographic();
    _east->setEnabled(projected);
    _north->setEnabled(projected);
}

void PasspunkteWindow::showCalibration()
{
    const bool geographic = _shown.grid().isGeographic();
    // The coordinate columns are labelled in degrees or in metres depending on the grid.
    _table->setHorizontalHeaderLabels(
        {QStringLiteral("Nr"), QStringLiteral("Ein"), QStringLiteral("Bild x (px)"), QStringLiteral("Bild y (px)"),
         geographic ? QStringLiteral("Länge (°)") : QStringLiteral("Rechtswert (m)"),
         geographic ? QStringLiteral("Breite (°)") : QStringLiteral("Hochwert (m)"), QStringLiteral("dx (m)"),
         QStringLiteral("dy (m)"), QStringLiteral("Abweichung (m)"), QStringLiteral("Abweichung (px)")});

    const QList<ReferencePoint>& points = _shown.points();
    const QList<PointResidual>& residuals = _shown.residuals();
    // Row index of the point with the largest residual, highlighted below.
    const qsizetype largest = _shown.largestResidual();
    // Setting items would fire cellChanged and so pointSwitched; the blocker keeps the rebuild
    // silent.
    const QSignalBlocker blocker(_table);
    // The selected row is remembered across the rebuild and restored if it still exists.
    const int selected = _table->currentRow();
    _table->setRowCount(int(points.size()));
    for (int row = 0; row < int(points.size()); ++row) {
        const ReferencePoint& p = points[row];
        auto* number = readOnlyItem(QString::number(row + 1));
        _table->setItem(row, Number, number);
        auto* enabled = new QTableWidgetItem;
        enabled->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        enabled->setCheckState(p.enabled ? Qt::Checked : Qt::Unchecked);
        enabled->setData(Qt::AccessibleTextRole, p.enabled ? QStringLiteral("eingeschaltet") : QStringLiteral("ausgeschaltet"));
        _table->setItem(row, Enabled, enabled);
        _table->setItem(row, ImageX, readOnlyItem(fixed(p.pixel.x, 3)));
        _table->setItem(row, ImageY, readOnlyItem(fixed(p.pixel.y, 3)));
        // Seven decimals for degrees, two for metres.
        _table->setItem(row, East, readOnlyItem(fixed(p.grid.east, geographic ? 7 : 2)));
        _table->setItem(row, North, readOnlyItem(fixed(p.grid.north, geographic ? 7 : 2)));
        // The residual list can be shorter than the point list; rows beyond it get empty residual
        // cells.
        const bool hasResidual = row < residuals.size();
        const PointResidual r = hasResidual ? residuals[row] : PointResidual{};
        _table->setItem(row, DEast, readOnlyItem(hasResidual ? fixed(r.dEast, 3) : QString()));
        _table->setItem(row, DNorth, readOnlyItem(hasResidual ? fixed(r.dNorth, 3) : QString()));
        _table->setItem(row, GroundMetres, readOnlyItem(hasResidual ? fixed(r.metres, 3) : QString()));
        _table->setItem(row, Pixels, readOnlyItem(hasResidual ? fixed(r.pixels, 2) : QString()));
        // With a single point there is nothing to compare, so nothing is highlighted.
        const bool mark = row == largest && points.size() > 1;
        for (int column = 0; column < ColumnCount; ++column) {
            QTableWidgetItem* item = _table->item(row, column);
            QFont font = item->font();
            font.setBold(mark);
            item->setFont(font);
            if (mark)
                item->setBackground(QColor(255, 214, 190));
            // Switched-off points are drawn in the palette's disabled text colour.
            if (!p.enabled)
                item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        }
    }
    if (selected >= 0 && selected < _table->rowCount())
        _table->selectRow(selected);
    _delete->setEnabled(!_table->selectedItems().isEmpty());

    QString text = QStringLiteral("Mittlerer Fehler: ");
    // No mean error when unusable gives a dash; a usable fit without a mean has no redundancy.
    const std::optional<double> mean = _shown.meanErrorMetres();
    if (!_shown.isUsable())
        text += QStringLiteral("—");
    else if (!mean)
        text += QStringLiteral("— (keine Überbestimmung)");
    else
        text += fixed(*mean, 3) + QStringLiteral(" m");
    // The bounds checks keep residuals[largest] valid when the residual list is shorter or largest
    // is negative.
    if (_shown.isUsable() && largest >= 0 && largest < residuals.size() && points.size() > 1)
        text += QStringLiteral("; größte Abweichung: Punkt %1 mit %2 m (hervorgehoben)")
                    .arg(largest + 1)
                    .arg(fixed(residuals[largest].metres, 3));
    text += QStringLiteral("; %1, %2 von %3 Punkten eingeschaltet")
                .arg(fitDisplayName(_shown.fitKind()))
                .arg(enabledCount(points))
                .arg(points.size());
    _meanError->setText(text);
}

void PasspunkteWindow::showMarkedPoint()
{
    // The marked point in image pixels, three decimals each.
    _marked->setText(QStringLiteral("Markierter Punkt: x = %1 px, y = %2 px (Klick auf die Karte)")
                         .arg(fixed(_state.markedPoint.x, 3), fixed(_state.markedPoint.y, 3)));
}

void PasspunkteWindow::fillSummits()
{
    _summits->clear();
    const SummitTable& table = _state.summits;
    // Each item's data keeps its index in the summit table, so sourceCoordinates finds the right
    // entry although summits without a position are skipped.
    for (int i = 0; i < table.count; ++i) {
        const Summit& s = table.entries[size_t(i)];
        if (s.GIPFELOST == 0 && s.GIPFELNORD == 0)
            continue; // no position yet
        _summits->addItem(s.displayName(), i);
    }
}

void PasspunkteWindow::fillWaypoints()
{
    _waypoints->clear();
    const WaypointTable& table = _state.waypoints;
    // Waypoint entries are used from 1 to count; the item data holds that index.
    for (int i = 1; i <= table.count; ++i)
        _waypoints->addItem(table.entries[size_t(i)].name, i);
}

void PasspunkteWindow::updateSourceControls()
{
    // The source combo index doubles as the page index.
    _sourcePages->setCurrentIndex(_source->currentIndex());
}

// Averages the degrees of every point the grid can convert, switched on or not; nullopt when none
// converts. gridKindPicked proposes a zone from it.
std::optional<GeoPoint> PasspunkteWindow::meanPosition() const
{
    double longitude = 0;
    double latitude = 0;
    int count = 0;
    for (const ReferencePoint& p : _shown.points()) {
        const std::optional<GeoPoint> g = _shown.grid().toDegrees(p.grid);
        if (g && std::isfinite(g->longitude) && std::isfinite(g->latitude)) {
            longitude += g->longitude;
            latitude += g->latitude;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    return GeoPoint::at(longitude / count, latitude / count);
}

void PasspunkteWindow::gridKindPicked()
{
    // Relies on the combo items being in gridKinds order.
    const GridKind kind = gridKinds[_gridKind->currentIndex()];
    const std::optional<GeoPoint> mean = meanPosition();
    GridChoice choice;
    switch (kind) {
    case GridKind::Geographic:
        choice = GridChoice::geographic();
        break;
    case GridKind::Utm:
        // Without convertible points UTM zone 33 north is proposed.
        choice = mean ? proposeUtm(*mean) : GridChoice::utm(33, false);
        break;
    case GridKind::GaussKrueger:
        // The 3-degree zone of the points' mean longitude, within 2..5.
        choice = GridChoice::gaussKrueger(mean ? std::clamp(int(std::lround(mean->longitude / 3)), 2, 5) : 4);
        break;
    case GridKind::Krovak:
        choice = GridChoice::krovak();
        break;
    case GridKind::Epsg:
        // Waits for a code.
        _zone->hide();
        _hemisphere->hide();
        _epsg->show();
        _epsg->setFocus();
        _epsg->selectAll();
        return;
    }
    // Picking the kind already in force leaves the calibration as it is.
    if (choice != _shown.grid().choice())
        switchGrid(choice);
}

// The points in another grid, or the controls back to the grid in force
// with PROJ's reason.
void PasspunkteWindow::switchGrid(const GridChoice& choice)
{
    QString error;
    // On failure the message is shown and the controls fall back to the grid in force, so they
    // never show a grid that is not in use.
    const std::shared_ptr<const MapGrid> grid = MapGrid::create(choice, &error);
    if (!grid) {
        say(error);
        showGridControls();
        return;
    }
    change(_shown.withGrid(grid));
}

void PasspunkteWindow::gridDetailChanged()
{
    // Starts from the grid in force and takes zone and hemisphere from the controls; only UTM has
    // a south half, so a Gauß-Krüger choice is always north.
    GridChoice choice = _shown.grid().choice();
    // Other kinds have no zone, so a stray valueChanged does nothing.
    if (choice.kind != GridKind::Utm && choice.kind != GridKind::GaussKrueger)
        return;
    choice.zone = _zone->value();
    choice.south = choice.kind == GridKind::Utm && _hemisphere->currentIndex() == 1;
    if (choice != _shown.grid().choice())
        switchGrid(choice);
}

void PasspunkteWindow::epsgEntered()
{
    // editingFinished also fires on focus loss while another kind is picked; only the EPSG kind
    // uses the field.
    if (gridKinds[_gridKind->currentIndex()] != GridKind::Epsg)
        return;
    bool ok = false;
    const int code = _epsg->text().trimmed().toInt(&ok);
    // Zero, negative numbers and non-numbers are refused with the trimmed text quoted.
    if (!ok || code <= 0) {
        say(QStringLiteral("„%1“ ist kein EPSG-Code; bitte eine ganze Zahl eingeben, z. B. 25833.")
                .arg(_epsg->text().trimmed()));
        return;
    }
    const GridChoice choice = GridChoice::fromEpsg(code);
    if (choice == _shown.grid().choice()) {
        // The code of the grid in force (32633 is "UTM 33 Nord"): shown as such.
        showGridControls();
        return;
    }
    QString error;
    const std::shared_ptr<const MapGrid> grid = MapGrid::create(choice, &error);
    if (!grid) {
        // The field keeps the code, so that it can be corrected.
        say(error + QStringLiteral(" Das Kartengitter bleibt %1.").arg(_shown.grid().choice().displayName()));
        return;
    }
    change(_shown.withGrid(grid));
}

void PasspunkteWindow::fitPicked()
{
    // Picking a fit, even the one in force, marks it as chosen so later point changes keep it.
    _fitChosen = true;
    const FitKind kind = fitKinds[_fit->currentIndex()];
    if (kind != _shown.fitKind())
        change(_shown.withFit(kind));
}

// Grid coordinates for the new point, or nullopt after the message says why; the three degree
// sources are converted with toGrid at the end, typed metres are returned directly once the grid
// can convert them back.
std::optional<GridPoint> PasspunkteWindow::sourceCoordinates()
{
    std::optional<GeoPoint> degrees;
    switch (Source(_source->currentIndex())) {
    case FromSummit: {
        // -1 when the list is empty, which the range check below rejects.
        const int index = _summits->currentData().isValid() ? _summits->currentData().toInt() : -1;
        if (index < 0 || index >= _state.summits.count) {
            say(QStringLiteral("Es ist keine Gipfelliste mit Koordinaten geladen."));
            return std::nullopt;
        }
        const Summit& s = _state.summits.entries[size_t(index)];
        degrees = GeoPoint::at(s.GIPFELOST, s.GIPFELNORD);
        break;
    }
    case FromWaypoint: {
        // 0 when the list is empty; the valid indices run from 1 to count.
        const int index = _waypoints->currentData().isValid() ? _waypoints->currentData().toInt() : 0;
        if (index < 1 || index > _state.waypoints.count) {
            say(QStringLiteral("Es sind keine Wegpunkte geladen (Track/GPS-Datei oder GPX-Datei)."));
            return std::nullopt;
        }
        const Waypoint& w = _state.waypoints.entries[size_t(index)];
        degrees = GeoPoint::at(w.longitude, w.latitude);
        break;
    }
    case FromDegrees: {
        // Longitude up to 180 and latitude up to 90 in size.
        const std::optional<double> longitude = coordinateinput::degrees(_longitude->text(), 180);
        const std::optional<double> latitude = coordinateinput::degrees(_latitude->text(), 90);
        if (!longitude || !latitude) {
            // The message names the first field that failed, the longitude before the latitude.
            say(QStringLiteral("„%1“ ist keine %2 in Grad (z. B. 14,1234 oder 14°7'24,2\").")
                    .arg(!longitude ? _longitude->text() : _latitude->text(),
                         !longitude ? QStringLiteral("Länge") : QStringLiteral("Breite")));
            return std::nullopt;
        }
        degrees = GeoPoint::at(*longitude, *latitude);
        break;
    }
    case FromMetres: {
        // A geographic grid has no east and north in metres.
        if (_shown.grid().isGeographic()) {
            say(QStringLiteral("Rechts- und Hochwert gibt es erst mit einem Kartengitter; bitte oben eines wählen."));
            return std::nullopt;
        }
        const std::optional<double> east = coordinateinput::metres(_east->text());
        const std::optional<double> north = coordinateinput::metres(_north->text());
        if (!east || !north) {
            say(QStringLiteral("„%1“ ist kein %2 in Metern.")
                    .arg(!east ? _east->text() : _north->text(),
                         !east ? QStringLiteral("Rechtswert") : QStringLiteral("Hochwert")));
            return std::nullopt;
        }
        // Metres the grid cannot turn back into degrees lie outside it and are refused.
        if (!_shown.grid().toDegrees(GridPoint{*east, *north})) {
            say(QStringLiteral("Rechtswert %1, Hochwert %2 liegt nicht im Kartengitter %3.")
                    .arg(fixed(*east, 2), fixed(*north, 2), _shown.grid().choice().displayName()));
            return std::nullopt;
        }
        return GridPoint{*east, *north};
    }
    }
    // Every degree source has set degrees by now; the metre source has already returned.
    const std::optional<GridPoint> grid = _shown.grid().toGrid(*degrees);
    if (!grid || !std::isfinite(grid->east) || !std::isfinite(grid->north)) {
        say(QStringLiteral("Der Punkt liegt nicht im Kartengitter %1.").arg(_shown.grid().choice().displayName()));
        return std::nullopt;
    }
    return grid;
}

void PasspunkteWindow::addMarkedPoint()
{
    QList<ReferencePoint> points = _shown.points();
    // maximumPoints bounds the list before any coordinates are read.
    if (points.size() >= maximumPoints) {
        say(QStringLiteral("Es sind schon %1 Passpunkte, mehr nimmt das Fenster nicht; "
                           "bitte erst einen Punkt löschen.")
                .arg(maximumPoints));
        return;
    }
    const std::optional<GridPoint> grid = sourceCoordinates();
    if (!grid)
        return;
    // The new point takes the marked image point, the source's grid coordinates, and is switched
    // on.
    points.append({ImagePoint{_state.markedPoint.x, _state.markedPoint.y}, *grid, true});
    change(_shown.withPoints(points));
    // The last row holds the new point whenever change() took the proposal into _shown.
    _table->selectRow(_table->rowCount() - 1);
}

void PasspunkteWindow::deleteSelected()
{
    // A current row can remain without a selection, so both are checked.
    const int row = _table->currentRow();
    QList<ReferencePoint> points = _shown.points();
    if (row < 0 || row >= points.size() || _table->selectedItems().isEmpty()) {
        say(QStringLiteral("Bitte zuerst einen Punkt in der Tabelle wählen."));
        return;
    }
    points.removeAt(row);
    change(_shown.withPoints(points));
}

void PasspunkteWindow::pointSwitched(int row, int column)
{
    QList<ReferencePoint> points = _shown.points();
    // Only the check boxes in the Enabled column change a point.
    if (column != Enabled || row < 0 || row >= points.size())
        return;
    const bool on = _table->item(row, column)->checkState() == Qt::Checked;
    // A check state equal to the stored one needs no refit.
    if (points[row].enabled == on)
        return;
    points[row].enabled = on;
    change(_shown.withPoints(points));
}

void PasspunkteWindow::load()
{
    // The filter lists pairs of description and pattern separated by "|".
    const QString path = _files.open(this, QStringLiteral("Passpunkte|*.points|Alle Dateien|*"));
    if (path.isEmpty())
        return;
    const PointsFileRead read = pointsfile::readFile(path);
    // Any status other than Read is reported with the file's reason, and the calibration stays.
    if (read.status != PointsFileStatus::Read) {
        showUserMessage(this, QStringLiteral("Die Passpunkte aus %1 lassen sich nicht verwenden: %2")
                                  .arg(path, read.reason));
        return;
    }
    // A file over the limit is refused as a whole, not cut short.
    if (read.points.size() > maximumPoints) {
        showUserMessage(this, QStringLiteral("%1 hat %2 Passpunkte; das Fenster nimmt höchstens %3.")
                                  .arg(path)
                                  .arg(read.points.size())
                                  .arg(maximumPoints));
        return;
    }
    // The fit is stored in a separate file next to the points; when it is present it counts as
    // chosen, otherwise the default for the loaded enabled points is used.
    const std::optional<FitKind> fit = pointsfile::readFit(pointsfile::fitPathFor(path));
    _fitChosen = fit.has_value();
    // change() still checks for a stale state first; the grid comes from the file.
    change(FullCalibration(read.grid, fit.value_or(FullCalibration::defaultFit(enabledCount(read.points))),
                           read.points));
}

void PasspunkteWindow::save()
{
    // An empty list is not written.
    if (_shown.points().isEmpty()) {
        say(QStringLiteral("Es gibt noch keine Passpunkte zum Speichern."));
        return;
    }
    const QString path = _files.save(this, QStringLiteral("Passpunkte|*.points"));
    if (path.isEmpty())
        return;
    QString error;
    // The fit file is written only after the points file succeeded; either failure's error is
    // shown.
    if (!pointsfile::write(_shown, path, &error)
        || !pointsfile::writeFit(_shown.fitKind(), pointsfile::fitPathFor(path), &error)) {
        showUserMessage(this, QStringLiteral("Die Passpunkte ließen sich nicht speichern: %1").arg(error));
        return;
    }
    // The path in the message confirms where the points went.
    say(QStringLiteral("Gespeichert: %1").arg(path));
}

} // namespace karte
