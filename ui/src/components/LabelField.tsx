// The user's own label for an address, a coin or a transaction, saved when the field is left.
export const LABEL_MAX = 120;

type Props = {
  id: string;
  label: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  onSave: () => void;
};

export function LabelField({ id, label, placeholder, value, onChange, onSave }: Props) {
  return (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        className="input"
        maxLength={LABEL_MAX}
        placeholder={placeholder}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        onBlur={onSave}
      />
    </div>
  );
}
