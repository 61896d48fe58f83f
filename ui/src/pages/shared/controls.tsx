// Small controls shared by the pages: a switch, a time stepper, a pager.
import { ChevronLeft, ChevronRight, Minus, Plus } from "lucide-react";

import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import { PAGE_SIZES, pagination } from "./pagination";

export function Switch({
  checked,
  onChange,
  disabled,
  label,
}: {
  checked: boolean;
  onChange: (next: boolean) => void;
  disabled?: boolean;
  label: string;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => onChange(!checked)}
      className={cn(
        "relative inline-flex h-6 w-11 shrink-0 items-center rounded-full transition-colors disabled:opacity-50",
        checked ? "bg-primary" : "bg-gray-300",
      )}
    >
      <span className={cn("inline-block h-5 w-5 rounded-full bg-white shadow transition-transform", checked ? "translate-x-5" : "translate-x-0.5")} />
    </button>
  );
}

const DAY_MINUTES = 24 * 60;
export const toMinutes = (text: string) => {
  const [h, m] = text.split(":").map((p) => Number.parseInt(p, 10));
  return (Number.isFinite(h) ? h! : 0) * 60 + (Number.isFinite(m) ? m! : 0);
};
export const toHhMm = (minutes: number) =>
  `${String(Math.floor(minutes / 60)).padStart(2, "0")}:${String(minutes % 60).padStart(2, "0")}`;

// The value a stepper takes: modulo a day, then held within the bounds.
export function stepValue(minutes: number, min: number, max: number): number {
  const wrapped = ((minutes % DAY_MINUTES) + DAY_MINUTES) % DAY_MINUTES;
  return Math.min(max, Math.max(min, wrapped));
}

export function TimeStepper({
  value,
  onChange,
  step = 15,
  min = "00:00",
  max = "23:59",
  label,
}: {
  value?: string;
  onChange: (next: string) => void;
  step?: number;
  min?: string;
  max?: string;
  label: string;
}) {
  const current = toMinutes(value ?? "11:00");
  const lo = toMinutes(min);
  const hi = toMinutes(max);
  const set = (minutes: number) => onChange(toHhMm(stepValue(minutes, lo, hi)));
  return (
    <div className="flex items-center gap-1">
      <Button type="button" size="icon" variant="outline" aria-label={`${label} earlier`} disabled={current <= lo} onClick={() => set(current - step)}>
        <Minus className="h-4 w-4" />
      </Button>
      <input
        type="time"
        aria-label={label}
        className="rounded-md border px-2 py-1"
        value={toHhMm(current)}
        onChange={(e) => e.target.value && set(toMinutes(e.target.value))}
      />
      <Button type="button" size="icon" variant="outline" aria-label={`${label} later`} disabled={current >= hi} onClick={() => set(current + step)}>
        <Plus className="h-4 w-4" />
      </Button>
    </div>
  );
}

export function Pager({
  page,
  pages,
  size,
  onPage,
  onSize,
}: {
  page: number;
  pages: number;
  size: number;
  onPage: (page: number) => void;
  onSize: (size: number) => void;
}) {
  const { pages: numbers, leftEllipsis, rightEllipsis } = pagination(page, pages);
  return (
    <div className="flex flex-wrap items-center justify-between gap-2 p-2 text-sm">
      <span>
        Page {page} of {pages}
      </span>
      <div className="flex items-center gap-1">
        <Button size="icon" variant="ghost" aria-label="Previous page" disabled={page <= 1} onClick={() => onPage(page - 1)}>
          <ChevronLeft className="h-4 w-4" />
        </Button>
        {leftEllipsis && <span>…</span>}
        {numbers.map((n) => (
          <Button key={n} size="sm" variant={n === page ? "default" : "ghost"} onClick={() => onPage(n)}>
            {n}
          </Button>
        ))}
        {rightEllipsis && <span>…</span>}
        <Button size="icon" variant="ghost" aria-label="Next page" disabled={page >= pages} onClick={() => onPage(page + 1)}>
          <ChevronRight className="h-4 w-4" />
        </Button>
      </div>
      <select aria-label="Rows per page" className="rounded border px-2 py-1" value={size} onChange={(e) => onSize(Number(e.target.value))}>
        {PAGE_SIZES.map((n) => (
          <option key={n} value={n}>
            {n} / page
          </option>
        ))}
      </select>
    </div>
  );
}

// The page of a list: current page held within the pages there are.
export function pageOf<T>(rows: T[], page: number, size: number) {
  const pages = Math.max(1, Math.ceil(rows.length / size));
  const current = Math.min(page, pages);
  return { pages, current, rows: rows.slice((current - 1) * size, current * size) };
}
