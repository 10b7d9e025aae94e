// The boolean combinations on a table of drawn cases kept as data (tests/geometry/data/
// booleans.txt): every case through merge, intersect and subtract, under the even-odd and the
// non-zero rule, with operands as drawn and with their fills resolved first. Each result is
// checked for its area, for empty fill at points outside both operands, and for a closed
// boundary (every vertex meets an even number of edges between filled and empty).

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/planarshape.h"
#include "tests/geometry/planar_oracle.h"

namespace {

using v2::Edge;
using v2::Path;
using v2::Shape;

using Ring = std::vector<POINT>;

struct Expected {
    bool present = false;
    double area[3] = {0, 0, 0};  // merge, intersect, subtract
};

struct BooleanCase {
    std::string name;
    std::vector<Ring> subject, clip;
    std::vector<POINT> out;
    double tolerance = 0;
    Expected rule[2];  // even-odd, non-zero
};

bool ParsePoint(const std::string& t, POINT& p) {
    const size_t comma = t.find(',');
    if (comma == std::string::npos) return false;
    const char* s = t.data();
    const auto rx = std::from_chars(s, s + comma, p.x);
    const auto ry = std::from_chars(s + comma + 1, s + t.size(), p.y);
    return rx.ec == std::errc() && rx.ptr == s + comma && ry.ec == std::errc() && ry.ptr == s + t.size();
}

bool ParseNumber(const std::string& t, double& v) {
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Reads the case file; a malformed line fails the test with its number.
std::vector<BooleanCase> LoadCases() {
    std::vector<BooleanCase> cases;
    std::ifstream in(std::string(PLINDORIA_SOURCE_DIR) + "/tests/geometry/data/booleans.txt");
    EXPECT_TRUE(in.good()) << "case file missing";
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#') continue;
        if (key == "case") {
            cases.emplace_back();
            words >> cases.back().name;
            continue;
        }
        if (cases.empty()) {
            ADD_FAILURE() << "line " << number << ": no case open";
            continue;
        }
        BooleanCase& c = cases.back();
        std::vector<std::string> rest;
        for (std::string w; words >> w;) rest.push_back(w);
        bool ok = true;
        if (key == "subject" || key == "clip" || key == "out") {
            std::vector<POINT> pts(rest.size());
            for (size_t k = 0; k < rest.size(); ++k) ok = ok && ParsePoint(rest[k], pts[k]);
            if (key == "out") c.out.insert(c.out.end(), pts.begin(), pts.end());
            else (key == "subject" ? c.subject : c.clip).push_back(pts);
            ok = ok && !pts.empty();
        } else if (key == "tolerance") {
            ok = rest.size() == 1 && ParseNumber(rest[0], c.tolerance);
        } else if (key == "evenodd" || key == "nonzero") {
            Expected& e = c.rule[key == "nonzero"];
            e.present = true;
            ok = rest.size() == 6 && rest[0] == "merge" && rest[2] == "intersect" && rest[4] == "subtract" &&
                 ParseNumber(rest[1], e.area[0]) && ParseNumber(rest[3], e.area[1]) && ParseNumber(rest[5], e.area[2]);
        } else {
            ok = false;
        }
        EXPECT_TRUE(ok) << "line " << number << ": " << line;
    }
    return cases;
}

// An operand: the rings with fill 1 on the right of travel. Even-odd takes them as drawn;
// non-zero planarizes and keeps the outline of the union by the winding rule. Resolved
// operands then have their fills re-derived.
void BuildOperand(Shape& s, const std::vector<Ring>& rings, bool nonZero, bool resolved) {
    s.fillStyleCount = 1;
    for (const Ring& ring : rings) {
        Path* p = new Path(0, 0);
        for (size_t i = 0; i < ring.size(); ++i) p->InsertEdge(new Edge(ring[i], ring[(i + 1) % ring.size()], 0, 1), nullptr);
        s.InsertPath(p, nullptr);
    }
    if (nonZero) {
        s.Planarize();
        s.RemoveInnerEdges();
    }
    if (resolved) {
        if (!nonZero) s.Planarize();
        s.RecomputeFills();
    }
}

// Points where some vertex meets an odd number of edges with fill on one side only.
std::vector<POINT> OddBoundaryVertices(const Shape& s) {
    std::map<std::pair<int32_t, int32_t>, int> count;
    for (const Path* p = s.firstPath; p; p = p->next) {
        for (const Edge* e = p->first; e; e = e->next) {
            if ((e->fill0 != 0) == (e->fill1 != 0) || e->start == e->end) continue;
            ++count[{e->start.x, e->start.y}];
            ++count[{e->end.x, e->end.y}];
        }
    }
    std::vector<POINT> odd;
    for (const auto& [pt, n] : count)
        if (n % 2) odd.push_back(POINT{pt.first, pt.second});
    return odd;
}

// Points beside the two operands' joint bounds, plus the case's own probes.
std::vector<POINT> OutsideProbes(const BooleanCase& c) {
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const auto* rings : {&c.subject, &c.clip})
        for (const Ring& r : *rings)
            for (const POINT& p : r) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    std::vector<POINT> probes = c.out;
    for (int k = 0; k <= 8; ++k) {
        const int32_t y = y0 + int32_t((int64_t(y1) - y0) * k / 8), x = x0 + int32_t((int64_t(x1) - x0) * k / 8);
        probes.push_back(POINT{x1 + 17, y});
        probes.push_back(POINT{x0 - 17, y});
        probes.push_back(POINT{x, y0 - 17});
        probes.push_back(POINT{x, y1 + 17});
    }
    return probes;
}

void CheckResult(Shape& s, const BooleanCase& c, double area, const std::string& label) {
    EXPECT_NEAR(oracle::FilledArea(s), area, c.tolerance) << label;
    for (const POINT& p : OutsideProbes(c)) EXPECT_EQ(s.GetFillAt(p), 0) << label << " at " << p.x << "," << p.y;
    for (const POINT& p : OddBoundaryVertices(s)) ADD_FAILURE() << label << ": open boundary at " << p.x << "," << p.y;
}

TEST(BooleanCases, EveryOperationRuleAndOperandForm) {
    const std::vector<BooleanCase> cases = LoadCases();
    ASSERT_GE(cases.size(), 10u);
    const char* opNames[3] = {"merge", "intersect", "subtract"};
    void (Shape::*ops[3])(const Shape&) = {&Shape::Merge, &Shape::Intersect, &Shape::Subtract};
    for (const BooleanCase& c : cases) {
        ASSERT_FALSE(c.subject.empty() || c.clip.empty()) << c.name;
        for (int rule = 0; rule < 2; ++rule) {
            if (!c.rule[rule].present) continue;
            for (const bool resolved : {false, true}) {
                for (int op = 0; op < 3; ++op) {
                    const std::string label = c.name + (rule ? " non-zero " : " even-odd ") +
                                              (resolved ? "resolved " : "raw ") + opNames[op];
                    Shape subject, clip;
                    BuildOperand(subject, c.subject, rule == 1, resolved);
                    BuildOperand(clip, c.clip, rule == 1, resolved);
                    (subject.*ops[op])(clip);
                    CheckResult(subject, c, c.rule[rule].area[op], label);
                    // The callers normalise afterwards: the resolution keeps the result.
                    subject.fillStyleCount = 2;
                    subject.RecomputeFills();
                    CheckResult(subject, c, c.rule[rule].area[op], label + " normalised");
                }
            }
        }
    }
}

}  // namespace
