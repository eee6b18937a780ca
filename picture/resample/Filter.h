#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zo::resample {

// Parameters a kernel may read; "mitchell" keeps its seven polynomial
// coefficients here and "kaiser" keeps a and 1 / I0(a).
struct FilterParams {
    double value[7] = {};
};

// One row of the filter table. The kernel is zero outside its support; the
// support is the half-width in source pixels at scale 1, and blur stretches
// the kernel. The flags tell whether the kernel must be windowed, whether it
// is 1 at 0 and 0 at every other integer (so an aligned integer scale can
// sample instead of filter), and whether its values stay within 0..1.
struct FilterRecord {
    const char* name;
    double (*kernel)(double x, const FilterParams& params);
    double support;
    double blur;
    bool needsWindow;
    bool cardinal;
    bool unitRange;
    void (*init)(FilterParams& params);
    void (*print)(const FilterParams& params, std::FILE* out);
    FilterParams params;
};

// The table, in its fixed order, with the parameter blocks of "mitchell" and
// "kaiser" already computed. Built once, read-only afterwards.
const FilterRecord* FilterTable(int* count);

// The row with exactly this name, or null.
const FilterRecord* FindFilterRecord(std::string_view name);

// A kernel as the zoom uses it: a table row, optionally multiplied by a window
// function stretched over the row's support.
class Filter {
public:
    Filter() = default;
    explicit Filter(const FilterRecord* record) : record_(record) {}

    // The kernel multiplied by `window` stretched to the kernel's support; the
    // result needs no further window.
    [[nodiscard]] Filter Windowed(const FilterRecord* window) const;

    double operator()(double x) const;

    const FilterRecord* record() const { return record_; }
    const FilterRecord* window() const { return window_; }
    std::string Name() const;
    double support() const { return record_->support; }
    double blur() const { return record_->blur; }
    bool needsWindow() const { return record_->needsWindow && window_ == nullptr; }
    bool cardinal() const { return record_->cardinal; }
    bool IsPoint() const;

private:
    const FilterRecord* record_ = nullptr;
    const FilterRecord* window_ = nullptr;
};

// Looks up a filter by name; an unknown name leaves `filter` as it was and
// returns false.
[[nodiscard]] bool FindFilter(std::string_view name, Filter* filter);

}  // namespace zo::resample
