import { FileText } from 'lucide-react';
import { memo } from 'react';
import { useTranslate } from '../../core/use_translate';
import { EXPORT_FORMATS, type ExportFormat, type ExportFormatId } from '../export/formats';
import { onRadioGroupKey } from './radio_keys';

interface Props {
  chosen: ExportFormatId;
  onChoose(id: ExportFormatId): void;
  label: string;
  /** The formats offered; all twelve unless given. */
  formats?: readonly ExportFormat[];
}

/** The twelve formats as cards: a file icon, ".ext" in bold and the format's name. */
export const FormatPicker = memo(function FormatPicker({ chosen, onChoose, label, formats = EXPORT_FORMATS }: Props) {
  const t = useTranslate();
  return (
    <div className="format-grid" role="radiogroup" aria-label={label} onKeyDown={onRadioGroupKey}>
      {formats.map((format) => {
        const checked = format.id === chosen;
        return (
          <button
            key={format.id}
            type="button"
            role="radio"
            aria-checked={checked}
            tabIndex={checked ? 0 : -1}
            className={checked ? 'format-card chosen' : 'format-card'}
            data-format={format.id}
            onClick={() => onChoose(format.id)}
          >
            <FileText size={20} className="format-icon" aria-hidden="true" />
            <span className="format-text">
              <b className="format-ext" dir="ltr">.{format.ext}</b>
              <span className="format-name">
                <bdi>{t(format.nameKey)}</bdi>
              </span>
            </span>
          </button>
        );
      })}
    </div>
  );
});
