// A month calendar (one or two months side by side); days after today cannot be chosen.
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useState } from "react";

import { cn } from "@/lib/utils";
import { isoDate } from "./format";

const WEEK = ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"];
const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];

export interface CalendarProps {
  months?: 1 | 2;
  from?: Date | null;
  to?: Date | null;
  initial?: Date | null;
  onPick: (day: Date) => void;
  onHover?: (day: Date | null) => void;
}

export const isFuture = (day: Date) => isoDate(day) > isoDate(new Date());

export function Calendar({ months = 1, from = null, to = null, initial = null, onPick, onHover }: CalendarProps) {
  const start = initial ?? new Date();
  const [shown, setShown] = useState(new Date(start.getFullYear(), start.getMonth(), 1));
  const key = (d: Date | null) => (d ? isoDate(d) : "");
  const inRange = (d: Date) => from && to && isoDate(d) > key(from) && isoDate(d) < key(to);

  const month = (offset: number) => {
    const first = new Date(shown.getFullYear(), shown.getMonth() + offset, 1);
    const days = new Date(first.getFullYear(), first.getMonth() + 1, 0).getDate();
    const cells: (Date | null)[] = [...Array(first.getDay()).fill(null), ...Array.from({ length: days }, (_, i) => new Date(first.getFullYear(), first.getMonth(), i + 1))];
    return (
      <div key={offset} className="w-56">
        <p className="mb-1 text-center text-sm font-medium">
          {MONTHS[first.getMonth()]} {first.getFullYear()}
        </p>
        <div className="grid grid-cols-7 gap-0.5 text-center text-xs">
          {WEEK.map((w) => (
            <span key={w} className="text-muted-foreground">
              {w}
            </span>
          ))}
          {cells.map((day, i) =>
            day ? (
              <button
                key={i}
                type="button"
                aria-label={isoDate(day)}
                aria-disabled={isFuture(day)}
                className={cn(
                  "rounded py-1",
                  isFuture(day) ? "cursor-not-allowed text-gray-300" : "hover:bg-accent",
                  (key(day) === key(from) || key(day) === key(to)) && "bg-primary text-white",
                  inRange(day) && "bg-primary/20",
                )}
                onMouseEnter={() => onHover?.(day)}
                onClick={() => !isFuture(day) && onPick(day)}
              >
                {day.getDate()}
              </button>
            ) : (
              <span key={i} />
            ),
          )}
        </div>
      </div>
    );
  };

  return (
    <div onMouseLeave={() => onHover?.(null)}>
      <div className="mb-1 flex justify-between">
        <button type="button" aria-label="Previous month" onClick={() => setShown(new Date(shown.getFullYear(), shown.getMonth() - 1, 1))}>
          <ChevronLeft className="h-4 w-4" />
        </button>
        <button type="button" aria-label="Next month" onClick={() => setShown(new Date(shown.getFullYear(), shown.getMonth() + 1, 1))}>
          <ChevronRight className="h-4 w-4" />
        </button>
      </div>
      <div className="flex gap-4">{Array.from({ length: months }, (_, i) => month(i))}</div>
    </div>
  );
}
