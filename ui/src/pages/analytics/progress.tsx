// A 16 px progress bar.
const GRADIENTS: Record<string, string> = {
  red: "linear-gradient(90deg, #f87171, #dc2626)",
  yellow: "linear-gradient(90deg, #fde047, #eab308)",
  slate: "linear-gradient(90deg, #94a3b8, #475569)",
  green: "linear-gradient(90deg, #4ade80, #16a34a)",
  blue: "linear-gradient(90deg, #60a5fa, #2563eb)",
  gradient: "linear-gradient(90deg, #ec4899, #ef4444)",
};

export default function Progress({ value, color, named = "red", showValue = true }: { value: number; color?: string; named?: string; showValue?: boolean }) {
  const fill = color ? `linear-gradient(90deg, ${color}bb, ${color})` : (GRADIENTS[named] ?? GRADIENTS.red);
  return (
    <div className="flex items-center gap-2">
      <div className="relative h-4 flex-1 overflow-hidden rounded-full border bg-gray-100" role="progressbar" aria-valuenow={value}>
        <div className="h-full w-full" style={{ background: fill, transform: `translateX(-${100 - value}%)` }} />
      </div>
      {showValue && <span className="w-14 text-right text-xs">{value}%</span>}
    </div>
  );
}
