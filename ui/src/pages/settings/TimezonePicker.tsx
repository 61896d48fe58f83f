// The profile's time zone: a searchable list of the GMT table.
import { atom, useAtom } from "jotai";
import { Check } from "lucide-react";
import { useEffect, useMemo, useState } from "react";

import { Button } from "@/components/ui/button";
import { GMT_CONTINENTS, GMT_ZONES, defaultGmtZone, searchGmtZones, type GmtZone } from "../shared/timezones";

export const timezoneAtom = atom<GmtZone | null>(null);

export function TimezonePicker({ value, onChange, disabled }: { value: string; onChange: (id: string) => void; disabled?: boolean }) {
  const [held, setHeld] = useAtom(timezoneAtom);
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const known = GMT_ZONES.find((z) => z.id === value) ?? null;
  useEffect(() => {
    if (known) setHeld(known);
  }, [known, setHeld]);
  const shown = known ?? held ?? defaultGmtZone();
  const matches = useMemo(() => searchGmtZones(search), [search]);

  return (
    <div className="relative">
      <Button type="button" variant="outline" disabled={disabled} aria-label="Timezone" onClick={() => setOpen((o) => !o)}>
        <span aria-hidden>{shown.flag}</span>
        {shown ? `${shown.code} ${shown.offset}` : "Select timezone"}
      </Button>
      {open && (
        <div className="absolute z-40 mt-1 max-h-80 w-80 overflow-y-auto rounded-md border bg-background p-2 shadow">
          <input
            autoFocus
            className="mb-2 w-full rounded border px-2 py-1"
            placeholder="Search timezone..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          {matches.length === 0 && <p className="p-2 text-sm">No timezone found.</p>}
          {GMT_CONTINENTS.map((continent) => {
            const entries = matches.filter((z) => z.continent === continent);
            if (entries.length === 0) return null;
            return (
              <div key={continent}>
                <p className="px-2 pt-2 text-xs font-semibold text-muted-foreground">{continent}</p>
                {entries.map((z) => (
                  <button
                    key={z.id}
                    type="button"
                    role="option"
                    aria-selected={z.id === shown.id}
                    className="flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm hover:bg-accent"
                    onClick={() => {
                      setHeld(z);
                      onChange(z.id);
                      setOpen(false);
                      setSearch("");
                    }}
                  >
                    <span aria-hidden>{z.flag}</span>
                    {z.name} ({z.offset})
                    {z.id === shown.id && <Check className="ml-auto h-4 w-4" />}
                  </button>
                ))}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
