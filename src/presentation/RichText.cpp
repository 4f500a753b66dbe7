#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"

namespace qelvo {

namespace {

// Positions are worked out with a 64-bit mantissa from a double fraction and then
// truncated, so a fraction that is not exact in binary can land one pixel short
// (a height of 100 at "/P T 1" gives a Top of 98, not 99). Scripts have been
// tuned on screens that behave so; keep the extended precision.
int Truncated(long double product) { return static_cast<int>(product); }

}  // namespace

void TformQelvoscript1::ShowRichText(const std::string& command) {
    Window& w = ports.window;
    const Control box = Control::RichEdit0;
    auto W = [&w] { return w.GetGeometry(Control::Form, Geometry::Width); };
    auto H = [&w] { return w.GetGeometry(Control::Form, Geometry::Height); };

    if (!state.bTextBoxPlaced) {
        // Exactly the integer parts of H/4, W/20, H/2 and 2W/5.
        w.SetGeometry(box, Geometry::Top, H() / 4);
        w.SetGeometry(box, Geometry::Left, W() / 20);
        w.SetGeometry(box, Geometry::Height, H() / 2);
        w.SetGeometry(box, Geometry::Width, W() * 2 / 5);
        state.bTextBoxPlaced = true;
    }

    const std::vector<std::string> items = Items(command);
    auto item = [&items](std::size_t i) { return i < items.size() ? items[i] : std::string(); };

    // Item 1 is the command word; the walk starts at item 2.
    std::size_t i = 1;
    while (i < items.size()) {
        const std::string& current = items[i];
        const std::string upper = UpperCase(current);
        if (StartsWith(upper, "/P")) {
            const std::string aspect = UpperCase(item(i + 1));
            const std::string value = item(i + 2);
            double e = -1;
            if (IsNumber(value)) e = static_cast<double>(NumberValue(value) / 100.0L);
            if (e > 1 || e < 0) {
                EventLog("PositionValue out of Range");
            } else {
                const long double fraction = e;
                if (StartsWith(aspect, "T"))
                    w.SetGeometry(box, Geometry::Top, Truncated((1.0L - fraction) * H()));
                else if (StartsWith(aspect, "H"))
                    w.SetGeometry(box, Geometry::Height, Truncated(fraction * H()));
                else if (StartsWith(aspect, "L"))
                    w.SetGeometry(box, Geometry::Left, Truncated(fraction * W()));
                else if (StartsWith(aspect, "W"))
                    w.SetGeometry(box, Geometry::Width, Truncated(fraction * W()));
                else
                    EventLog("PositionAspect undefined");
            }
            i += 3;
        } else if (StartsWith(upper, "/I")) {
            const std::string where = item(i + 1);
            if (IsSmallWholeNumber(where)) {
                const int n = static_cast<int>(NumberValue(where));
                // Edges of the line list: 0 puts the line first, the count appends;
                // anything outside inserts nothing, silently.
                if (n >= 0 && n <= w.LineCount(box)) w.InsertLine(box, n, item(i + 2));
            } else {
                EventLog("Text Insertion Point not an integer");
            }
            i += 3;
        } else {
            if (StartsWith(upper, "/H")) {
                w.SetVisible(box, false);
            } else if (StartsWith(upper, "/S")) {
                w.SetVisible(box, true);
            } else if (StartsWith(upper, "/E")) {
                w.ClearLines(box);
            } else if (StartsWith(upper, "/L")) {
                w.SetParagraphAlignment(box, Alignment::Left);
            } else if (StartsWith(upper, "/R")) {
                w.SetParagraphAlignment(box, Alignment::Right);
            } else if (StartsWith(upper, "/C")) {
                w.SetParagraphAlignment(box, Alignment::Center);
            } else if (StartsWith(upper, "/A")) {
                w.AddLine(box, "");
            } else if (StartsWith(upper, "/W")) {
                Wait("2");
            } else {
                std::string line = current;
                ExpandEscapes(line);
                w.AddLine(box, line);
            }
            i += 1;
        }
    }
    const std::string_view shown(command);
    ports.monitor.Happened(RunEvent::TextShown, shown.substr(std::min(shown.size(), shown.find_first_not_of(' '))), 0, -1);
    ports.pump.ProcessMessages();
}

}  // namespace qelvo
