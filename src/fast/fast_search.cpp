// The fast ratio search.
#include "fast/fast_search.h"

#include <cstdlib>
#include <memory>

#include "base/alloc.h"
#include "reconstruction/ratio_search.h"
#include "reconstruction/search_steps.h"

template <class C, class W>
int *fastSearchLevel(const levelGraph<C> *graph, int64_t Q, levelRandom *random,
                     const fastSearchSettings &settings, fastSearchStats *stats,
                     const rankRows *share) {
  size_t entries = graph->col.size();
  // Every cut's weights are written whole before they are read, so the
  // arrays start unwritten: filling them first would cost a pass of its own.
  std::unique_ptr<W[], decltype(&free)> weight((W *)my_malloc(entries * sizeof(W) + 1), free);
  std::unique_ptr<float[], decltype(&free)> sweepWeight(
      (float *)my_malloc(entries * sizeof(float) + 1), free);
  sparseRowsOf<W> rows;
  rows.n = graph->n;
  rows.start = const_cast<size_t *>(graph->start.data());
  rows.above = const_cast<size_t *>(graph->above.data());
  rows.col = const_cast<int *>(graph->col.data());
  rows.weight = weight.get();
  rows.symmetric = true;
  fastSearchStats local;
  fastSearchStats *counted = stats != nullptr ? stats : &local;

  int smallerSide = 0;
  auto cut = [&]() {
    counted->cuts++;
    return fastMaxCut(&rows, sweepWeight.get(), random, settings.cut, &smallerSide, &counted->cut,
                      share);
  };
  auto cutAt = [&](float ratio) {
    levelWeights(graph, truncatedRatio(ratio, (W *)nullptr), weight.get(), sweepWeight.get());
    return cut();
  };
  int *kept = nullptr;
  auto keep = [&](int *part) {
    free(kept);
    kept = part;
  };

  // First phase: fresh cuts at ratio 2 until one leaves two or more elements
  // on each side.
  float ratio = 2.0f;
  levelWeights(graph, truncatedRatio(ratio, (W *)nullptr), weight.get(), sweepWeight.get());
  for (int tries = 0; tries < kFirstPhaseCuts && kept == nullptr; tries++) {
    int *part = cut();
    if (smallerSide >= 2)
      keep(part);
    else
      free(part);
  }
  if (kept == nullptr) return nullptr;

  // Growth phase: 4, 16, 64, ... until the cut collapses or the ratio passes
  // 4 * Q.
  const double bound = levelFacts(graph->n, Q).growthBound;
  for (;;) {
    ratio = (float)((double)ratio * 2.0);
    int *part = cutAt(ratio);
    if (smallerSide < 2 || (double)ratio > bound) {
      free(part);
      break;
    }
    keep(part);
    ratio = (float)((double)ratio * 2.0);
  }

  // Bisection between about half the last ratio and the last ratio.
  float upper = ratio;
  float lower = (float)((double)ratio / 2.0 - 0.5);
  for (;;) {
    ratio = (float)(((double)upper + (double)lower) / 2.0);
    if (ratio == upper || ratio == lower) break;
    int *part = cutAt(ratio);
    if (smallerSide < 2) {
      upper = ratio;
      free(part);
    } else {
      lower = ratio;
      keep(part);
    }
    double width = settings.bisectShare * (double)upper;
    if ((double)upper - (double)lower < (width > 0.5 ? width : 0.5)) break;
  }
  return kept;
}

template int *fastSearchLevel<int32_t, int64_t>(const levelGraph<int32_t> *, int64_t, levelRandom *,
                                                const fastSearchSettings &, fastSearchStats *,
                                                const rankRows *);
template int *fastSearchLevel<int64_t, wideWeight>(const levelGraph<int64_t> *, int64_t,
                                                   levelRandom *, const fastSearchSettings &,
                                                   fastSearchStats *, const rankRows *);
