// twice(x): every element of x added to itself, x(i) + x(i), one rounded
// sum each. The module that tests/check_new_module.py adds to a copy of the
// tree, beside the others: its sources, its manifest line, its rows of the
// identifier table (twice.ids), its help file and its Python function are
// all a module needs.
#include <cstdint>

#include "host/call.hpp"

void host::moduleEntry(host::Call& call) {
    if (call.inputCount() != 1) {
        call.fail(host::ids::twice_nargin);
    }
    if (!call.isRealFullNumeric(0)) {
        call.fail(host::ids::twice_xNotRealDouble);
    }
    if (!call.fits32(0)) {
        call.fail(host::ids::twice_xTooLarge);
    }
    const ConstDoubleMatrix x = call.inputView(0);
    const DoubleMatrix y = call.createOutput(x.rows, x.cols, host::Fill::Unset);
    for (std::int64_t i = 0; i < y.storage(); ++i) {
        y.data[i] = x.data[i] + x.data[i];
    }
}
