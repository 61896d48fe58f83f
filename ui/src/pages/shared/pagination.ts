// Page numbers of a pager: at most `count` numbers around the current page, with ellipses.
export function pagination(current: number, total: number, count = 5) {
  if (total <= count) {
    return { pages: Array.from({ length: total }, (_, i) => i + 1), leftEllipsis: false, rightEllipsis: false };
  }
  const leftEllipsis = current - 1 > count / 2;
  const rightEllipsis = total - current + 1 > count / 2;
  const half = Math.floor(count / 2);
  let start = Math.max(1, Math.min(total, current - half));
  let end = Math.max(1, Math.min(total, current + half));
  if (start === 1) end = count;
  if (end === total) start = total - count + 1;
  if (leftEllipsis) start += 1;
  if (rightEllipsis) end -= 1;
  return { pages: Array.from({ length: end - start + 1 }, (_, i) => start + i), leftEllipsis, rightEllipsis };
}

export const usePagination = pagination;

export const PAGE_SIZES = [10, 20, 50, 100];
