/*
 * Draws a figure of stacked panels with cairo and returns it as the bytes of an SVG, PDF or PNG
 * file. drawFigure makes the surface; paintFigure lays the background, chooses the font, measures
 * the right margin and gives each panel to a PanelPainter. The painter fixes its axis ranges from
 * the data when constructed, and its drawing methods map values through them. All steps share one
 * cairo context, whose colour, font size, line width and dashes last until changed, so each step
 * sets what it needs. Cairo's errors are collected in its objects and turned into exceptions by
 * check.
 */
#include "programs/report/figure.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace kelm::report {

namespace {

// Lengths are in the units of the surface: a pixel for PNG, a point for SVG and PDF.
constexpr double figureWidth = 900;
constexpr double panelHeight = 380;
constexpr double titleHeight = 44;
// The right margin is a minimum that rightMarginFor may widen. At its minimum the plot is 900 - 84
// - 190 = 626 wide and 380 - 20 - 58 = 302 high.
constexpr double marginLeft = 84, marginRight = 190, marginTop = 20, marginBottom = 58;
constexpr double fontSize = 14;
// The least distance between the labels of two horizontal lines.
constexpr double labelRowHeight = 14;

struct Colour {
    double r, g, b;
};
// Used in turn by index modulo 4, in paint and in drawLegend alike; change the count here and in
// both places together.
constexpr Colour seriesColours[] = {{0.12, 0.35, 0.65}, {0.85, 0.45, 0.05}, {0.2, 0.6, 0.25}, {0.5, 0.3, 0.6}};
constexpr Colour markedColour = {0.8, 0.1, 0.1};
// Used in turn by index modulo 3 in drawReferenceLine, which must follow a change of the count.
constexpr Colour lineColours[] = {{0.35, 0.35, 0.35}, {0.55, 0.2, 0.55}, {0.1, 0.5, 0.5}};

void setColour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// A tick step of 1, 2 or 5 times a power of ten giving about `wanted` ticks over the span.
double tickStep(double span, int wanted) {
    // Keeps a zero span from the logarithm. Otherwise a span of 37 with 6 wanted gives raw 6.17
    // and power 1; 1, 2 and 5 are too small, so the step is 10.
    if (span <= 0) return 1;
    const double raw = span / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) return m * power;
    }
    // A fallback for rounding, which can leave 10 * power just below raw.
    return 10 * power;
}

std::string tickText(double value, double step) {
    // As many decimals as the step needs: 0.05 has -log10 of 1.30, rounded up to 2. The 1e-9 keeps
    // a step of 0.1 at one decimal when its logarithm comes out a hair above 1.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    char text[64];
    // Ticks found by repeated addition can miss zero by a tiny negative amount, which would print
    // as "-0.0".
    std::snprintf(text, sizeof text, "%.*f", decimals, std::abs(value) < step / 1e6 ? 0.0 : value);
    return text;
}

struct Range {
    double low = 0, high = 1;
};

// The axis range over the values, widened to whole ticks of at least `leastStep`.
Range axisRange(double low, double high, bool fromZero, double minimumTop, double leastStep) {
    // For values 0.12 to 0.83 from zero, the span 0.83 gives a step of 0.2 and the range 0 to 1.
    if (fromZero) low = std::min(low, 0.0);
    high = std::max(high, minimumTop);
    // Equal ends would make px and py divide by zero; a single value of 5 gets the range 4 to 6
    // before the widening.
    if (!(high > low)) {
        low -= 1;
        high += 1;
    }
    const double step = std::max(leastStep, tickStep(high - low, 6));
    return {std::floor(low / step) * step, std::ceil(high / step) * step};
}

// x values are whole numbers: no tick between two of them.
double xTickStep(double span) { return std::max(1.0, tickStep(span, 8)); }

// The point (x, y) is where the text is anchored: alignX 0 starts it there, 0.5 centres it and 1
// ends it there. With y growing downwards, alignY 0 puts the baseline at y and 1 hangs the text
// below it. Measures with the current font, so set the size before calling.
void showText(cairo_t* cr, const std::string& text, double x, double y, double alignX, double alignY) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, x - extents.x_advance * alignX, y + extents.height * alignY);
    cairo_show_text(cr, text.c_str());
}

// Paints one panel. It keeps a reference to the panel, which must outlive it; paintFigure paints
// at once and drops the painter.
class PanelPainter {
public:
    PanelPainter(cairo_t* cr, const FigurePanel& panel, double top, double rightMargin)
        : cr_(cr), panel_(panel), left_(marginLeft), right_(figureWidth - rightMargin),
          top_(top + marginTop), bottom_(top + panelHeight - marginBottom) {
        // Infinite ends let the first value replace them, and still being infinite afterwards
        // shows that there was none.
        double xLow = INFINITY, xHigh = -INFINITY, yLow = INFINITY, yHigh = -INFINITY;
        for (const auto& s : panel.series) {
            for (const double x : s.x) xLow = std::min(xLow, x), xHigh = std::max(xHigh, x);
            for (const double y : s.y) yLow = std::min(yLow, y), yHigh = std::max(yHigh, y);
        }
        // Reference lines widen the ranges too, so that a threshold beyond the data still falls
        // inside the frame.
        for (const auto& line : panel.lines) {
            if (line.horizontal) yLow = std::min(yLow, line.value), yHigh = std::max(yHigh, line.value);
            else xLow = std::min(xLow, line.value), xHigh = std::max(xHigh, line.value);
        }
        if (!std::isfinite(xLow)) xLow = 0, xHigh = 1;
        if (!std::isfinite(yLow)) yLow = 0, yHigh = 1;
        // Points and bars clear of the frame, without a negative axis for positive values.
        double pad = std::max(0.5, (xHigh - xLow) * 0.02);
        for (const auto& s : panel.series) {
            // The outermost bars reach half their width beyond their x value, and need that much
            // room and a little more.
            if (s.style == SeriesStyle::bars) pad = std::max(pad, s.barWidth / 2 + (xHigh - xLow) * 0.01);
        }
        x_ = axisRange(xLow >= 0 ? std::max(0.0, xLow - pad) : xLow - pad, xHigh + pad, false, 0, 1);
        y_ = axisRange(yLow, yHigh, panel.yFromZero, panel.yMinimumTop, 0);
    }

    void paint() {
        drawAxes();
        // The reference lines over the bars and points, which would hide them.
        for (std::size_t i = 0; i < panel_.series.size(); ++i) drawSeries(panel_.series[i], seriesColours[i % 4]);
        // Passed from line to line, as each label must keep clear of those placed before it.
        std::vector<double> labelRows;
        for (std::size_t i = 0; i < panel_.lines.size(); ++i) drawReferenceLine(panel_.lines[i], i, labelRows);
        drawLegend();
    }

private:
    // Both mappings divide by the length of the range, which axisRange keeps above zero.
    double px(double x) const { return left_ + (x - x_.low) / (x_.high - x_.low) * (right_ - left_); }
    // Subtracts from the bottom because y grows downwards on the surface: y_.low lies on bottom_
    // and y_.high on top_.
    double py(double y) const { return bottom_ - (y - y_.low) / (y_.high - y_.low) * (bottom_ - top_); }

    void drawAxes() {
        cairo_set_line_width(cr_, 1);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_rectangle(cr_, left_, top_, right_ - left_, bottom_ - top_);
        cairo_stroke(cr_);
        cairo_set_font_size(cr_, fontSize - 2);
        // Ticks that the panel brings replace the computed ones altogether.
        std::vector<std::pair<double, std::string>> xTicks = panel_.xTicks;
        if (xTicks.empty()) {
            const double xStep = xTickStep(x_.high - x_.low);
            // Starts at the first multiple of the step inside the range. The small allowance at
            // the end saves the last tick when the additions have drifted past it.
            for (double x = std::ceil(x_.low / xStep) * xStep; x <= x_.high + xStep * 1e-9; x += xStep) {
                xTicks.emplace_back(x, tickText(x, xStep));
            }
        }
        for (const auto& [x, text] : xTicks) {
            cairo_move_to(cr_, px(x), bottom_);
            cairo_line_to(cr_, px(x), bottom_ + 5);
            cairo_stroke(cr_);
            showText(cr_, text, px(x), bottom_ + 8, 0.5, 1);
        }
        // Worked out over the widened range, so it may differ from the step in axisRange: values
        // from -1 to 11 give step 2 and the range -2 to 12, whose span of 14 gives step 5 and
        // ticks at 0, 5 and 10.
        const double yStep = tickStep(y_.high - y_.low, 6);
        for (double y = std::ceil(y_.low / yStep) * yStep; y <= y_.high + yStep * 1e-9; y += yStep) {
            cairo_move_to(cr_, left_ - 5, py(y));
            cairo_line_to(cr_, left_, py(y));
            cairo_stroke(cr_);
            showText(cr_, tickText(y, yStep), left_ - 8, py(y), 1, 0.5);
        }
        cairo_set_font_size(cr_, fontSize);
        showText(cr_, panel_.xLabel, (left_ + right_) / 2, bottom_ + 30, 0.5, 1);
        // The origin moves to the middle of the label and turns a quarter to the left, so the text
        // reads upwards. Without the restore, all later drawing would be turned as well.
        cairo_save(cr_);
        cairo_translate(cr_, left_ - 62, (top_ + bottom_) / 2);
        cairo_rotate(cr_, -M_PI / 2);
        showText(cr_, panel_.yLabel, 0, 0, 0.5, 0.5);
        cairo_restore(cr_);
    }

    // `labelRows`: the heights of the labels of horizontal lines drawn so far, kept apart.
    void drawReferenceLine(const ReferenceLine& line, std::size_t index, std::vector<double>& labelRows) {
        setColour(cr_, lineColours[index % 3]);
        const double dashes[] = {6, 4};
        cairo_set_dash(cr_, dashes, 2, 0);
        cairo_set_line_width(cr_, 1.2);
        cairo_set_font_size(cr_, fontSize - 2);
        if (line.horizontal) {
            cairo_move_to(cr_, left_, py(line.value));
            cairo_line_to(cr_, right_, py(line.value));
            cairo_stroke(cr_);
            double row = py(line.value);
            // Repeats because clearing one label may run into another. With labels at 100 and 86,
            // a new one at 97 moves to 86 and then to 72, where both are at least 14 away. Moves
            // go only upwards, so the loop ends.
            for (bool moved = true; moved;) {
                moved = false;
                for (const double taken : labelRows) {
                    if (std::abs(row - taken) < labelRowHeight) row = taken - labelRowHeight, moved = true;
                }
            }
            labelRows.push_back(row);
            showText(cr_, line.label, right_ + 6, row, 0, 0.5);
        } else {
            cairo_move_to(cr_, px(line.value), bottom_);
            cairo_line_to(cr_, px(line.value), top_);
            cairo_stroke(cr_);
            // The label on the side of the line with more room.
            const bool leftOfLine = px(line.value) > (left_ + right_) / 2;
            // Each label sits 14 lower than the one of the index before, so that neighbouring
            // vertical lines do not write over each other. The index counts horizontal lines too.
            showText(cr_, line.label, px(line.value) + (leftOfLine ? -4 : 4),
                     top_ + 4 + 14 * static_cast<double>(index), leftOfLine ? 1 : 0, 1);
        }
        // Back to solid strokes; otherwise the legend and the next panel's frame would come out
        // dashed.
        cairo_set_dash(cr_, nullptr, 0, 0);
    }

    void drawSeries(const FigureSeries& s, Colour colour) {
        setColour(cr_, colour);
        // Values without a partner in the other list are not drawn.
        const std::size_t n = std::min(s.x.size(), s.y.size());
        // Draws only the connecting stroke; the loop below puts a point on each value of a line
        // series as well.
        if (s.style == SeriesStyle::line && n > 1) {
            cairo_set_line_width(cr_, 1.8);
            cairo_move_to(cr_, px(s.x[0]), py(s.y[0]));
            for (std::size_t i = 1; i < n; ++i) cairo_line_to(cr_, px(s.x[i]), py(s.y[i]));
            cairo_stroke(cr_);
        }
        // The width in x units, scaled to the surface, less a fifth for the gaps: on a plot 626
        // wide with a range of 10, a bar of width 1 is 50.08 wide. Never thinner than 1, so
        // crowded bars stay visible.
        const double barWidth = std::max(1.0, (right_ - left_) / (x_.high - x_.low) * s.barWidth * 0.8);
        for (std::size_t i = 0; i < n; ++i) {
            // `marked` may be shorter than the data, or empty: points beyond its end are unmarked.
            const bool marked = i < s.marked.size() && s.marked[i];
            setColour(cr_, marked ? markedColour : colour);
            if (s.style == SeriesStyle::bars) {
                // Bars stand on zero, or on the foot of the axis when that lies above zero.
                const double base = py(std::max(y_.low, 0.0));
                cairo_rectangle(cr_, px(s.x[i]) - barWidth / 2, py(s.y[i]), barWidth, base - py(s.y[i]));
                cairo_fill(cr_);
                // A marked bar too low to be seen gets a point.
                if (marked && base - py(s.y[i]) < 3) {
                    cairo_arc(cr_, px(s.x[i]), py(s.y[i]), 5, 0, 2 * M_PI);
                    cairo_fill(cr_);
                }
            } else if (s.style == SeriesStyle::dashes) {
                const double half = std::clamp(barWidth / 2, 4.0, 10.0);
                cairo_set_line_width(cr_, 2.5);
                cairo_move_to(cr_, px(s.x[i]) - half, py(s.y[i]));
                cairo_line_to(cr_, px(s.x[i]) + half, py(s.y[i]));
                cairo_stroke(cr_);
            } else {
                cairo_arc(cr_, px(s.x[i]), py(s.y[i]), marked ? 5 : 2.8, 0, 2 * M_PI);
                cairo_fill(cr_);
            }
        }
    }

    // Entries run down from the top of the right margin, 18 apart. A series without a label gets
    // none but still uses up its colour, as in paint.
    void drawLegend() {
        cairo_set_font_size(cr_, fontSize - 2);
        double y = top_ + 6;
        const auto entry = [&](Colour colour, const std::string& text, SeriesStyle style) {
            setColour(cr_, colour);
            if (style == SeriesStyle::dashes) {
                cairo_set_line_width(cr_, 2.5);
                cairo_move_to(cr_, right_ + 7, y + 5);
                cairo_line_to(cr_, right_ + 19, y + 5);
                cairo_stroke(cr_);
            } else {
                cairo_rectangle(cr_, right_ + 8, y, 10, 10);
                cairo_fill(cr_);
            }
            cairo_set_source_rgb(cr_, 0, 0, 0);
            showText(cr_, text, right_ + 24, y + 5, 0, 0.5);
            y += 18;
        };
        bool anyMarked = false;
        for (std::size_t i = 0; i < panel_.series.size(); ++i) {
            const auto& s = panel_.series[i];
            // Looks at unlabelled series too, since their marked points also need the explanation.
            anyMarked = anyMarked || std::find(s.marked.begin(), s.marked.end(), true) != s.marked.end();
            if (!s.label.empty()) entry(seriesColours[i % 4], s.label, s.style);
        }
        if (anyMarked && !panel_.markedLabel.empty()) entry(markedColour, panel_.markedLabel, SeriesStyle::points);
    }

    cairo_t* cr_;
    const FigurePanel& panel_;
    double left_, right_, top_, bottom_;
    Range x_, y_;
};

// Cairo may call this many times for one file, so it appends. `closure` is the string that
// drawFigure returns.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Room on the right for the legends and the labels of horizontal lines, so that none is cut.
double rightMarginFor(cairo_t* cr, const Figure& figure) {
    // Must be the font size that the legend and the line labels are drawn with, or the measured
    // widths do not fit them.
    cairo_set_font_size(cr, fontSize - 2);
    double widest = 0;
    const auto fit = [&](const std::string& text, double before) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        widest = std::max(widest, before + extents.x_advance);
    };
    for (const auto& panel : figure.panels) {
        // The 24 and the 6 below are the distances from the frame at which drawLegend and
        // drawReferenceLine start their text; change them together.
        for (const auto& s : panel.series) fit(s.label, 24);
        fit(panel.markedLabel, 24);
        for (const auto& line : panel.lines) {
            if (line.horizontal) fit(line.label, 6);
        }
    }
    // The widest text of all panels sets one margin, so their frames line up. A legend text 200
    // wide needs 200 + 24 + 12 = 236, more than the usual 190.
    return std::max(marginRight, widest + 12);
}

void paintFigure(cairo_t* cr, const Figure& figure) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Chosen before rightMarginFor, which measures text in the current face.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    const double rightMargin = rightMarginFor(cr, figure);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, fontSize + 3);
    showText(cr, figure.title, figureWidth / 2, titleHeight / 2, 0.5, 0.5);
    for (std::size_t i = 0; i < figure.panels.size(); ++i) {
        // Panel i begins at 44 + 380 i, so the second one starts at 424.
        PanelPainter(cr, figure.panels[i], titleHeight + panelHeight * static_cast<double>(i), rightMargin).paint();
    }
}

using SurfacePointer = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPointer = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// Drawing calls return no status; an object in error keeps it, so one check after a series of
// calls is enough.
void check(cairo_status_t status) {
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("the figure could not be drawn: ") + cairo_status_to_string(status));
    }
}

}  // namespace

std::string drawFigure(const Figure& figure, FigureFormat format) {
    // A figure without panels still gets the height of one.
    const double height = titleHeight + panelHeight * static_cast<double>(std::max<std::size_t>(1, figure.panels.size()));
    std::string bytes;
    cairo_surface_t* raw = nullptr;
    switch (format) {
    case FigureFormat::svg: raw = cairo_svg_surface_create_for_stream(appendBytes, &bytes, figureWidth, height); break;
    case FigureFormat::pdf: raw = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, figureWidth, height); break;
    case FigureFormat::png:
        raw = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(figureWidth), static_cast<int>(height));
        break;
    }
    SurfacePointer surface(raw, cairo_surface_destroy);
    // Cairo returns a surface in an error state, not a null pointer, when it cannot make one.
    check(cairo_surface_status(surface.get()));
    {
        // The inner block releases the context before the surface is finished; its status has to
        // be read while it still exists.
        ContextPointer cr(cairo_create(surface.get()), cairo_destroy);
        paintFigure(cr.get(), figure);
        check(cairo_status(cr.get()));
    }
    if (format == FigureFormat::png) {
        // An image surface has no stream of its own, so its bytes must be written out explicitly.
        check(cairo_surface_write_to_png_stream(surface.get(), appendBytes, &bytes));
    }
    // The SVG and PDF surfaces may hold back output until they are finished, so `bytes` is
    // complete only after this. The status is checked once more because that last writing can fail
    // too.
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()));
    return bytes;
}

}  // namespace kelm::report
